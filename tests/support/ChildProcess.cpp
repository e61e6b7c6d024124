#include "support/ChildProcess.h"

namespace testsupport {
namespace {

struct Handle {
    HANDLE h = nullptr;
    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { Close(); }
    void Close() {
        if (h != nullptr && h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
        }
        h = nullptr;
    }
};

std::string ReadAll(HANDLE pipe) {
    std::string data;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        data.append(buffer, got);
    }
    return data;
}

// A pipe read to its end on a thread of its own, so that the wait for the
// end can be bounded: the end comes only when every process holding the
// write end has closed it, the child's descendants included.
struct PipeReader {
    HANDLE pipe = nullptr;
    std::string data;
    HANDLE thread = nullptr;

    static DWORD WINAPI Run(void* self) {
        auto* reader = static_cast<PipeReader*>(self);
        reader->data = ReadAll(reader->pipe);
        return 0;
    }
};

PipeReader* StartReader(HANDLE pipe) {
    auto* reader = new PipeReader;
    reader->pipe = pipe;
    reader->thread = CreateThread(nullptr, 0, &PipeReader::Run, reader, 0, nullptr);
    if (reader->thread == nullptr) {
        reader->data = ReadAll(pipe);  // no thread: read here, unbounded
    }
    return reader;
}

// Waits for the reader's end until the deadline (a GetTickCount value);
// true when it came.
bool FinishReader(PipeReader* reader, DWORD deadline) {
    if (reader->thread == nullptr) {
        return true;
    }
    const DWORD now = GetTickCount();
    const DWORD left = static_cast<int>(deadline - now) > 0 ? deadline - now : 0;
    if (WaitForSingleObject(reader->thread, left) != WAIT_OBJECT_0) {
        return false;
    }
    CloseHandle(reader->thread);
    reader->thread = nullptr;
    return true;
}

// The current environment block with the extra variables put in place of
// any of the same name.
std::vector<char> MakeEnvironment(const std::vector<std::pair<std::string, std::string>>& extra) {
    std::vector<char> block;
    char* env = GetEnvironmentStringsA();
    for (const char* p = env; *p != '\0'; p += lstrlenA(p) + 1) {
        std::string entry(p);
        bool replaced = false;
        for (const auto& kv : extra) {
            if (entry.size() > kv.first.size() && entry[kv.first.size()] == '=' &&
                lstrcmpiA(entry.substr(0, kv.first.size()).c_str(), kv.first.c_str()) == 0) {
                replaced = true;
            }
        }
        if (!replaced) {
            block.insert(block.end(), entry.begin(), entry.end());
            block.push_back('\0');
        }
    }
    FreeEnvironmentStringsA(env);
    for (const auto& kv : extra) {
        std::string entry = kv.first + "=" + kv.second;
        block.insert(block.end(), entry.begin(), entry.end());
        block.push_back('\0');
    }
    block.push_back('\0');
    return block;
}

}  // namespace

std::string ExeFolder() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, n);
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

ProcessResult RunProcess(const std::string& exeName, const std::string& arguments,
                         const std::vector<std::pair<std::string, std::string>>& extraEnvironment,
                         DWORD timeoutMs) {
    ProcessResult result;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    Handle outRead, outWrite, errRead, errWrite, input;
    CreatePipe(&outRead.h, &outWrite.h, &inherit, 0);
    CreatePipe(&errRead.h, &errWrite.h, &inherit, 0);
    SetHandleInformation(outRead.h, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead.h, HANDLE_FLAG_INHERIT, 0);
    input.h = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.h;
    startup.hStdOutput = outWrite.h;
    startup.hStdError = errWrite.h;

    // A full path (a drive and a colon, or a share) is taken as it is.
    const bool fullPath = (exeName.size() > 1 && exeName[1] == ':') || exeName.compare(0, 2, "\\\\") == 0;
    std::string path = fullPath ? exeName : ExeFolder() + exeName;
    std::string commandLine = "\"" + path + "\"";
    if (!arguments.empty()) {
        commandLine += " " + arguments;
    }
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    std::vector<char> environment = MakeEnvironment(extraEnvironment);

    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(path.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, environment.data(),
                        nullptr, &startup, &process)) {
        result.exitCode = GetLastError();
        result.errors = "CreateProcess failed for " + path;
        return result;
    }
    Handle processHandle, threadHandle, job;
    processHandle.h = process.hProcess;
    threadHandle.h = process.hThread;
    // In the job before it runs, so that whatever it starts is counted.
    job.h = CreateJobObjectA(nullptr, nullptr);
    const bool inJob = job.h != nullptr && AssignProcessToJobObject(job.h, process.hProcess);
    ResumeThread(process.hThread);
    // Our copies of the write ends must go, or the reads never see the end.
    outWrite.Close();
    errWrite.Close();

    const DWORD deadline = GetTickCount() + timeoutMs;
    PipeReader* outputReader = StartReader(outRead.h);
    PipeReader* errorReader = StartReader(errRead.h);
    result.finished = WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0;
    const auto endJob = [&] {
        if (!inJob || !TerminateJobObject(job.h, 0xDEAD)) {
            TerminateProcess(process.hProcess, 0xDEAD);
        }
        WaitForSingleObject(process.hProcess, 10000);
    };
    // The output ends when the last holder of the pipes ends: a descendant
    // that outlives the child holds them too. Past the deadline whatever
    // is left of the job is ended, and the run did not finish.
    if (!result.finished) {
        endJob();
    }
    const DWORD readBy = result.finished ? deadline : GetTickCount() + 10000;
    bool outputRead = FinishReader(outputReader, readBy);
    bool errorsRead = FinishReader(errorReader, readBy);
    if (result.finished && (!outputRead || !errorsRead)) {
        result.finished = false;
        endJob();
        const DWORD grace = GetTickCount() + 10000;
        outputRead = outputRead || FinishReader(outputReader, grace);
        errorsRead = errorsRead || FinishReader(errorReader, grace);
    }
    // A reader still blocked means a process outside the job holds its
    // pipe: the reader keeps its PipeReader and its pipe, left to it.
    const auto take = [](PipeReader* reader, bool read, Handle& pipe, std::string* data) {
        if (read) {
            *data = reader->data;
            delete reader;
        } else {
            pipe.h = nullptr;
        }
    };
    take(outputReader, outputRead, outRead, &result.output);
    take(errorReader, errorsRead, errRead, &result.errors);
    if (!outputRead || !errorsRead) {
        result.errors += "\n[the output pipes are held open by a process that is not the child's]";
    }
    GetExitCodeProcess(process.hProcess, &result.exitCode);
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
    if (inJob && QueryInformationJobObject(job.h, JobObjectBasicAccountingInformation, &accounting,
                                           sizeof accounting, nullptr)) {
        result.processes = accounting.TotalProcesses;
    }
    return result;
}

}  // namespace testsupport
