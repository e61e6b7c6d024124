// The tool's output stream: in process over a file of the test's own, and
// the real Skolvane.exe with its standard output on a file and on a pipe,
// which must receive the same bytes.
#include <gtest/gtest.h>

#include <objbase.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "BeanFixture.h"
#include "Operations.h"
#include "OutputStream.h"
#include "support/ChildProcess.h"
#include "support/FileTree.h"
#include "support/ImportHook.h"
#include "support/RegistryExport.h"
#include "support/Unregistration.h"

namespace {

using testsupport::RunProcess;
using testsupport::TempFilePath;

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
    const std::string path = TempFilePath("skolvane-stream.txt");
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

// Each flush of one file, seen through the exe's import table: what another
// reader found in the file just before it and just after it. One watch at
// a time.
class FlushWatch {
public:
    FlushWatch(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) { Current() = this; }
    ~FlushWatch() { Current() = nullptr; }
    FlushWatch(const FlushWatch&) = delete;
    FlushWatch& operator=(const FlushWatch&) = delete;

    bool Installed() const { return flush_.Installed(); }
    // One text per flush: what it brought, and whether anything had
    // reached the file ahead of it.
    std::vector<std::string> Flushes() const {
        std::vector<std::string> texts;
        std::string previous;
        for (const Seen& seen : seen_) {
            std::string text = seen.before != previous ? "<written ahead of the flush> " : "";
            text += seen.after.compare(0, seen.before.size(), seen.before) == 0
                        ? seen.after.substr(seen.before.size())
                        : "<rewritten> " + seen.after;
            texts.push_back(text);
            previous = seen.after;
        }
        return texts;
    }

private:
    struct Seen {
        std::string before, after;
    };

    static FlushWatch*& Current() {
        static FlushWatch* current = nullptr;
        return current;
    }
    static int __cdecl WatchedFlush(std::FILE* file) {
        FlushWatch* w = Current();
        if (file != w->file_) {
            return w->flush_.Real()(file);
        }
        Seen seen;
        seen.before = ContentOnDisk(w->path_);
        const int result = w->flush_.Real()(file);
        seen.after = ContentOnDisk(w->path_);
        w->seen_.push_back(seen);
        return result;
    }

    std::FILE* file_;
    std::string path_;
    std::vector<Seen> seen_;
    testsupport::ImportHook<decltype(&std::fflush)> flush_{"msvcrt.dll", "fflush", WatchedFlush};
};

// "-u" in process: each line reaches the file on the flush that follows
// its outcome, whole, and before the next piece is looked at, so a console
// shows each piece as it goes and a run that stops leaves the lines of
// what it did. Nothing is left for the stream's end.
TEST(OutputStream, UnregistrationLinesLeaveOneByOneEachOnItsFlush) {
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    beanfixture::BeanOptions bean = beanfixture::BeanNumber(5);
    bean.regFile = false;  // one line says "Failed."
    ASSERT_EQ(beanfixture::RegisterBean(bean), "");
    testsupport::Outcomes expected = testsupport::AllOk(bean);
    expected[testsupport::kRegFileStep].ok = false;
    std::vector<std::string> lines;
    const std::string rendered = testsupport::Render(expected);
    for (size_t at = 0, end = 0; (end = rendered.find("\r\n", at)) != std::string::npos; at = end + 2) {
        lines.push_back(rendered.substr(at, end + 2 - at));
    }
    lines.pop_back();  // "Operation completed." is the driver's

    const std::string path = TempFilePath("skolvane-unregister.txt");
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr) << path;
    std::string atReturn;
    std::vector<std::string> flushes;
    {
        skolvane::OutputStream out(file);
        FlushWatch watch(file, path);
        ASSERT_TRUE(watch.Installed()) << "the exe imports no fflush";
        const CLSID clsid = beanfixture::ParseGuid(bean.clsid);
        skolvane::UnregisterBean(out, &clsid);
        atReturn = ContentOnDisk(path);
        flushes = watch.Flushes();
    }
    std::fclose(file);
    DeleteFileA(path.c_str());
    OleUninitialize();

    std::string all;
    for (const std::string& line : lines) {
        all += line;
    }
    EXPECT_EQ(testsupport::JoinLines(flushes), testsupport::JoinLines(lines)) << "what each flush brought";
    EXPECT_EQ(atReturn, all) << "in the file when the operation returned";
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
    const std::string path = TempFilePath("skolvane-out.txt");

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
