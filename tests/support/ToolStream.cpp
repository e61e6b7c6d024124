/*
 * Runs an operation on an output stream over a text-mode file and can read that file back as raw
 * bytes, so a test sees line ends as they were written.
 */
#include "support/ToolStream.h"

#include <cstdio>

#include "support/FileTree.h"

namespace testsupport {

bool WriteThroughStream(const std::string& path, const std::function<void(skolvane::OutputStream&)>& operation) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        return false;
    }
    {
        // The inner block destroys the stream before fclose, so its destructor still finds an open
        // FILE.
        skolvane::OutputStream out(file);
        operation(out);
    }
    std::fclose(file);
    return true;
}

std::string WrittenBy(const std::function<void(skolvane::OutputStream&)>& operation) {
    const std::string path = TempFilePath("skolvane-output.txt");
    if (!WriteThroughStream(path, operation)) {
        return "<cannot open " + path + ">";
    }
    const std::string content = ReadFileBytes(path);
    std::remove(path.c_str());
    return content;
}

}  // namespace testsupport
