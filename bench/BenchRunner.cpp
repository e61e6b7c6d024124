// Windows-side runner of the bench. It starts each program with
// CreateProcess, its standard output redirected to a file or to the NUL
// device (a character device, as a console is), and times it from the start
// to the exit of its process. Runs are interleaved A B A B ...; every figure
// printed is a ratio of A to B over the pairs: minimum, median, maximum.
//
//   BenchRunner time PAIRS file|nul CHECK "A" "B" ["BEFORE"]
//       wall time A/B. CHECK is one of
//         same   A's and B's standard output byte for byte the same, on
//                every run (file only; on NUL nothing can be read back);
//         each   each program's output the same on all of its runs;
//         turns  A played the demo (the engine's report says 1 turn).
//       BEFORE, when given, runs untimed before every run of A and of B.
//   BenchRunner rate PAIRS TURNS "A" "B"
//       engine turns per second of A over those of B, both playing TURNS
//       turns through the bench's engine library.
//   BenchRunner peak "A"
//       one run, standard output to a file; prints the peak working set of
//       the process, in bytes.
//   BenchRunner rounds ROUNDS "BEFORE" "P1" "P2" ...
//       ROUNDS rounds of P1 P2 ... in turn, standard output to files
//       (bench-1.out, bench-2.out, ...), each program's output the same on
//       all of its runs; BEFORE ("" for none) runs untimed before every run.
//       One round runs untimed first. Prints one line per round: the wall
//       time of each program, in order; the figures are made from them by
//       the caller.
//
// Before the pairs, B runs once untimed.
// Except for rounds, prints one line "min median max medianA medianB"
// (times in seconds, rates in turns per second, sizes in bytes). Exit
// status 0, or 1 with a message on the error stream when a run failed or a
// check did not hold.

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "BenchRunner: %s\n", what.c_str());
    std::exit(1);
}

class Handle {
public:
    explicit Handle(HANDLE h = nullptr) : h_(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (h_ != nullptr && h_ != INVALID_HANDLE_VALUE) {
            CloseHandle(h_);
        }
    }
    HANDLE Get() const { return h_; }

private:
    HANDLE h_;
};

std::string FullPath(const char* name) {
    char path[MAX_PATH];
    const DWORD n = GetFullPathNameA(name, MAX_PATH, path, nullptr);
    if (n == 0 || n >= MAX_PATH) {
        Fail(std::string("no full path for ") + name);
    }
    return path;
}

HANDLE OpenInheritable(const char* name, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE h = CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        Fail(std::string("cannot open ") + name);
    }
    return h;
}

std::string ReadWhole(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return std::string();
    }
    std::string content;
    char block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0) {
        content.append(block, n);
    }
    std::fclose(file);
    return content;
}

double Now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

struct RunResult {
    double seconds = 0;
    SIZE_T peakWorkingSet = 0;
};

enum class Output { File, Nul };

// Runs one command line to its end with standard output to outName (a file
// made afresh) or to NUL; fails the bench on a start failure or a non-zero
// exit status.
RunResult Run(const std::string& commandLine, Output output, const char* outName, bool watchMemory = false) {
    Handle in(OpenInheritable("NUL", GENERIC_READ, OPEN_EXISTING));
    Handle out(output == Output::File ? OpenInheritable(outName, GENERIC_WRITE, CREATE_ALWAYS)
                                      : OpenInheritable("NUL", GENERIC_WRITE, OPEN_EXISTING));
    Handle err(OpenInheritable("NUL", GENERIC_WRITE, OPEN_EXISTING));
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.Get();
    startup.hStdOutput = out.Get();
    startup.hStdError = err.Get();
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    PROCESS_INFORMATION process = {};
    RunResult result;
    const double start = Now();
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0,
                        nullptr, nullptr, &startup, &process)) {
        Fail("cannot start " + commandLine + " (error " + std::to_string(GetLastError()) + ")");
    }
    Handle processHandle(process.hProcess);
    Handle threadHandle(process.hThread);
    if (watchMemory) {
        // The counters can be read only while the process exists, so they
        // are read every millisecond until it ends; the peak only grows.
        do {
            PROCESS_MEMORY_COUNTERS counters = {};
            counters.cb = sizeof counters;
            if (GetProcessMemoryInfo(process.hProcess, &counters, sizeof counters) &&
                counters.PeakWorkingSetSize > result.peakWorkingSet) {
                result.peakWorkingSet = counters.PeakWorkingSetSize;
            }
        } while (WaitForSingleObject(process.hProcess, 1) == WAIT_TIMEOUT);
        if (result.peakWorkingSet == 0) {
            Fail("no memory counters for " + commandLine);
        }
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    result.seconds = Now() - start;
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    if (status != 0) {
        Fail(commandLine + " exited with status " + std::to_string(status));
    }
    return result;
}

struct Spread {
    double min, median, max;
};

Spread SpreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {values.front(), median, values.back()};
}

void PrintRatios(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> ratios;
    for (size_t i = 0; i < a.size(); ++i) {
        ratios.push_back(a[i] / b[i]);
    }
    const Spread r = SpreadOf(ratios);
    std::printf("%.4f %.4f %.4f %.6g %.6g\n", r.min, r.median, r.max, SpreadOf(a).median, SpreadOf(b).median);
}

int Pairs(const char* text) {
    const int pairs = std::atoi(text);
    if (pairs < 1) {
        Fail(std::string("bad number of pairs: ") + text);
    }
    return pairs;
}

// The turns and seconds that the bench's engine reported, or fails.
std::pair<long, double> EngineReport(const std::string& path, const std::string& who) {
    const std::string text = ReadWhole(path);
    long turns = 0;
    double seconds = 0;
    if (std::sscanf(text.c_str(), "%ld %lf", &turns, &seconds) != 2) {
        Fail(who + " did not play the demo (no report from the engine)");
    }
    return {turns, seconds};
}

int Time(int argc, char** argv) {
    if (argc < 7 || argc > 8) {
        Fail("usage: time PAIRS file|nul same|each|turns A B [BEFORE]");
    }
    const int pairs = Pairs(argv[2]);
    const std::string outputKind = argv[3];
    const std::string check = argv[4];
    const Output output = outputKind == "nul" ? Output::Nul : Output::File;
    if (outputKind != "nul" && outputKind != "file") {
        Fail("output is file or nul");
    }
    if (check != "same" && check != "each" && check != "turns") {
        Fail("check is same, each or turns");
    }
    const std::string a = argv[5], b = argv[6];
    const std::string before = argc == 8 ? argv[7] : "";
    const std::string report = FullPath("bench-engine.report");
    SetEnvironmentVariableA("BENCH_ENGINE_TURNS", "1");
    SetEnvironmentVariableA("BENCH_ENGINE_REPORT", report.c_str());

    // One untimed run of B first: the first start after a pause (another
    // prefix's server was busy meanwhile) is slower, and A would pay for it.
    if (!before.empty()) {
        Run(before, Output::Nul, nullptr);
    }
    Run(b, output, "bench-b.out");

    std::vector<double> timesA, timesB;
    std::string firstA, firstB;
    for (int pair = 0; pair < pairs; ++pair) {
        if (!before.empty()) {
            Run(before, Output::Nul, nullptr);
        }
        DeleteFileA(report.c_str());
        timesA.push_back(Run(a, output, "bench-a.out").seconds);
        if (check == "turns" && EngineReport(report, a).first != 1) {
            Fail(a + " did not end on its first engine turn");
        }
        if (!before.empty()) {
            Run(before, Output::Nul, nullptr);
        }
        timesB.push_back(Run(b, output, "bench-b.out").seconds);
        if (output == Output::File) {
            const std::string outA = ReadWhole("bench-a.out"), outB = ReadWhole("bench-b.out");
            if (pair == 0) {
                firstA = outA;
                firstB = outB;
            }
            if (check == "same" && (outA != outB || outA != firstA)) {
                Fail("the outputs of " + a + " and " + b + " differ (run " + std::to_string(pair + 1) +
                     "): see bench-a.out and bench-b.out");
            }
            if (check == "each" && (outA != firstA || outB != firstB)) {
                Fail("an output changed between runs (run " + std::to_string(pair + 1) + ")");
            }
        }
    }
    PrintRatios(timesA, timesB);
    return 0;
}

int Rate(int argc, char** argv) {
    if (argc != 6) {
        Fail("usage: rate PAIRS TURNS A B");
    }
    const int pairs = Pairs(argv[2]);
    const long turns = std::atol(argv[3]);
    const std::string a = argv[4], b = argv[5];
    const std::string report = FullPath("bench-engine.report");
    SetEnvironmentVariableA("BENCH_ENGINE_TURNS", argv[3]);
    SetEnvironmentVariableA("BENCH_ENGINE_REPORT", report.c_str());
    Run(b, Output::Nul, nullptr);  // untimed, as in Time
    std::vector<double> ratesA, ratesB;
    for (int pair = 0; pair < pairs; ++pair) {
        for (const std::string* who : {&a, &b}) {
            DeleteFileA(report.c_str());
            Run(*who, Output::Nul, nullptr);
            const std::pair<long, double> played = EngineReport(report, *who);
            if (played.first != turns || played.second <= 0) {
                Fail(*who + " played " + std::to_string(played.first) + " turns, not " + argv[3]);
            }
            (who == &a ? ratesA : ratesB).push_back(static_cast<double>(turns - 1) / played.second);
        }
    }
    PrintRatios(ratesA, ratesB);
    return 0;
}

int Rounds(int argc, char** argv) {
    if (argc < 5) {
        Fail("usage: rounds ROUNDS BEFORE P1 [P2 ...]");
    }
    const int rounds = Pairs(argv[2]);
    const std::string before = argv[3];
    const std::vector<std::string> programs(argv + 4, argv + argc);
    std::vector<std::string> outNames, firstOutputs(programs.size());
    for (size_t i = 0; i < programs.size(); ++i) {
        outNames.push_back("bench-" + std::to_string(i + 1) + ".out");
    }
    // Round 0 is the untimed one (see Time).
    for (int round = 0; round <= rounds; ++round) {
        std::string line;
        for (size_t i = 0; i < programs.size(); ++i) {
            if (!before.empty()) {
                Run(before, Output::Nul, nullptr);
            }
            const double seconds = Run(programs[i], Output::File, outNames[i].c_str()).seconds;
            const std::string output = ReadWhole(outNames[i]);
            if (round == 0) {
                firstOutputs[i] = output;
            } else if (output != firstOutputs[i]) {
                Fail("the output of " + programs[i] + " changed between runs (round " + std::to_string(round) +
                     "): see " + outNames[i]);
            }
            char time[32];
            std::snprintf(time, sizeof time, "%s%.6f", i == 0 ? "" : " ", seconds);
            line += time;
        }
        if (round > 0) {
            std::printf("%s\n", line.c_str());
        }
    }
    return 0;
}

int Peak(int argc, char** argv) {
    if (argc != 3) {
        Fail("usage: peak A");
    }
    std::printf("%lu\n", static_cast<unsigned long>(Run(argv[2], Output::File, "bench-peak.out", true).peakWorkingSet));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "time") {
        return Time(argc, argv);
    }
    if (mode == "rate") {
        return Rate(argc, argv);
    }
    if (mode == "peak") {
        return Peak(argc, argv);
    }
    if (mode == "rounds") {
        return Rounds(argc, argv);
    }
    Fail("usage: BenchRunner time|rate|peak|rounds ...");
}
