// The tool's output stream: in process over a file of the test's own, and
// the real Skolvane.exe with its standard output on a file and on a pipe,
// which must receive the same bytes.
#include <gtest/gtest.h>

#include <objbase.h>

#include <cstdio>
#include <string>

#include "BeanFixture.h"
#include "OutputStream.h"
#include "support/ChildProcess.h"
#include "support/Unregistration.h"

namespace {

using testsupport::RunProcess;

std::string Scratch(const char* name) {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    return std::string(folder) + name;
}

// The file's bytes as another reader sees them now.
std::string ContentOnDisk(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return "<cannot open " + path + ">";
    }
    std::string content;
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0) {
        content.append(chunk, read);
    }
    CloseHandle(file);
    return content;
}

// Skolvane with its standard output on a file; the file's bytes.
std::string RunToFile(const std::string& arguments, const std::string& path) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE output = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE nul = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
    if (output == INVALID_HANDLE_VALUE || nul == INVALID_HANDLE_VALUE) {
        return "<cannot open " + path + " or NUL>";
    }
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul;
    startup.hStdOutput = output;
    startup.hStdError = nul;
    const std::string exe = testsupport::ExeFolder() + "Skolvane.exe";
    std::string line = "\"" + exe + "\" " + arguments;
    PROCESS_INFORMATION process = {};
    const BOOL started =
        CreateProcessA(exe.c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    CloseHandle(output);
    CloseHandle(nul);
    if (!started) {
        return "<cannot start " + exe + ">";
    }
    WaitForSingleObject(process.hProcess, 60000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ContentOnDisk(path);
}

// What is written waits in the stream's buffer until a flush, a full
// buffer or the stream's end; the bytes arrive unchanged, each line feed
// as CR LF.
TEST(OutputStream, TextLeavesOnFlushOnAFullBufferAndAtTheEnd) {
    const std::string path = Scratch("skolvane-stream.txt");
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr) << path;
    const std::string large(10000, 'a');
    {
        skolvane::OutputStream out(file);
        out << "one\n" << 'x' << static_cast<const char*>(nullptr);
        EXPECT_EQ(ContentOnDisk(path), "") << "written before a flush";
        out.Flush();
        EXPECT_EQ(ContentOnDisk(path), "one\r\nx") << "after the flush";
        out << large.c_str();
        EXPECT_GT(ContentOnDisk(path).size(), 6u) << "a full buffer stayed in the stream";
        EXPECT_LT(ContentOnDisk(path).size(), 6u + large.size()) << "no buffer: written at once";
        out << "\nend\n";
    }
    EXPECT_EQ(ContentOnDisk(path), "one\r\nx" + large + "\r\nend\r\n") << "after the stream's end";
    std::fclose(file);
    DeleteFileA(path.c_str());
}

// The exe's whole output is the same on a file as on a pipe, for the
// usage text (left to the run-time's exit), the listing (flushed line by
// line) and "-u" (left to the exit after OLE is gone).
TEST(OutputStream, ExeWritesTheSameBytesToAFileAsToAPipe) {
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    const beanfixture::BeanOptions beans[] = {beanfixture::BeanNumber(1), beanfixture::BeanNumber(2),
                                              beanfixture::BeanNumber(3)};
    for (const beanfixture::BeanOptions& bean : beans) {
        ASSERT_EQ(beanfixture::RegisterBean(bean), "") << bean.progId;
    }
    OleUninitialize();
    const std::string path = Scratch("skolvane-out.txt");

    struct Case {
        const char* what;
        std::string arguments;
    };
    const Case cases[] = {
        {"usage text", "-h"},
        {"listing", "-d"},
        {"report", "-i Sample.Bean3.1"},
    };
    for (const Case& c : cases) {
        const auto piped = RunProcess("Skolvane.exe", c.arguments);
        EXPECT_NE(piped.output.find("\r\n"), std::string::npos) << c.what << ": " << piped.output;
        EXPECT_EQ(RunToFile(c.arguments, path), piped.output) << c.what;
    }

    const std::string unregistered1 = testsupport::Render(testsupport::AllOk(beans[0]));
    const std::string unregistered2 = testsupport::Render(testsupport::AllOk(beans[1]));
    EXPECT_EQ(RunToFile("-u " + beans[0].progId, path), unregistered1) << "-u to a file";
    EXPECT_EQ(RunProcess("Skolvane.exe", "-u " + beans[1].progId).output, unregistered2) << "-u to a pipe";
    DeleteFileA(path.c_str());
}

}  // namespace
