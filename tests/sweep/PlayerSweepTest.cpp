// The player's launch against generated input: command tails of 0 to 2,000
// bytes through NextToken and ProcessArgs, and random flag words and engine
// statuses through PrepareModule, against the engine stand-in. Every input
// ends right before a page that may not be touched, and every local-heap
// block the player takes ends right before one too, so a read or write one
// byte past an input, a block or a token buffer faults at once; the fault
// report names the case.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EngineFiles.h"
#include "Player.h"
#include "SweepSupport.h"
#include "TestWindow.h"
#include "support/ImportHook.h"

namespace {

using sweep::Random;

// Protection applies to whole pages, so areas are rounded up to this size and the guard is one
// more page.
const size_t kPage = 4096;

// Pages of which the last may not be touched; text is placed to end right
// before it.
class GuardedArea {
public:
    explicit GuardedArea(size_t size) {
        // A size of 2048 gives 4096 usable bytes and a second page as the guard, 8192 in all. The
        // usable part can thus be larger than asked for, which is why callers place their data
        // from End() backwards.
        usable_ = (size + kPage - 1) / kPage * kPage;
        base_ = static_cast<char*>(VirtualAlloc(nullptr, usable_ + kPage, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        DWORD old = 0;
        if (base_ != nullptr) {
            VirtualProtect(base_ + usable_, kPage, PAGE_NOACCESS, &old);
        }
    }
    ~GuardedArea() {
        if (base_ != nullptr) {
            VirtualFree(base_, 0, MEM_RELEASE);
        }
    }
    // A copy would release the same pages a second time.
    GuardedArea(const GuardedArea&) = delete;
    GuardedArea& operator=(const GuardedArea&) = delete;

    bool Ready() const { return base_ != nullptr; }
    char* End() const { return base_ + usable_; }
    // The bytes and their terminator, the terminator the last byte before the guard.
    char* PlaceText(const std::string& text) const {
        // In 4096 usable bytes, a text of 10 starts at offset 4085 and its terminator lies at
        // 4095. The text and its terminator must fit the usable part. A later call writes over the
        // same bytes, so an earlier pointer no longer shows its own text.
        char* at = End() - text.size() - 1;
        std::memcpy(at, text.data(), text.size());
        at[text.size()] = '\0';
        return at;
    }

private:
    char* base_ = nullptr;
    size_t usable_ = 0;
};

// Puts guarded blocks in place of the local heap's for the player's code
// linked into this exe (its calls go through this exe's import table):
// each block ends right before a page that may not be touched. Counts
// what is taken and given back, and can fail a chosen allocation.
class GuardedLocalHeap {
public:
    GuardedLocalHeap() {
        // The replaced functions have the signatures of the Win32 calls and get no object, so they
        // find it through this pointer. It must be set before the patches go in, and only one such
        // heap can exist at a time.
        current = this;
        patches_.ReplaceFirst("kernel32.dll", "LocalAlloc", GuardedAlloc);
        patches_.ReplaceFirst("kernel32.dll", "LocalFree", GuardedFree);
    }
    ~GuardedLocalHeap() {
        // The imports are put back first, so that no call can reach the guarded functions once the
        // blocks and current are gone. Blocks the player still held are released here.
        patches_.Restore();
        for (auto& block : live_) {
            VirtualFree(block.second, 0, MEM_RELEASE);
        }
        current = nullptr;
    }
    GuardedLocalHeap(const GuardedLocalHeap&) = delete;
    GuardedLocalHeap& operator=(const GuardedLocalHeap&) = delete;

    // Both functions must be replaced: with only one, blocks of the real heap and guarded ones
    // would meet in the same free.
    bool Ready() const { return patches_.Count() == 2; }
    // The allocation with this number from now (1 the next) fails; 0 none.
    void Restart(int failing) {
        // Only the numbering starts again; blocks still live stay in the map and go on counting in
        // Live().
        failing_ = failing;
        taken_ = 0;
    }
    size_t Live() const { return live_.size(); }
    int Taken() const { return taken_; }
    bool Foreign() const { return foreign_; }

private:
    static HLOCAL WINAPI GuardedAlloc(UINT flags, SIZE_T bytes) {
        GuardedLocalHeap& self = *current;
        // A movable block is reached through a handle that has to be locked, while this heap hands
        // out plain addresses. Such a request and one for no bytes are marked and refused, and do
        // not count as taken.
        if ((flags & LMEM_MOVEABLE) != 0 || bytes == 0) {
            self.foreign_ = true;
            return nullptr;
        }
        // Counted before the comparison, so failing_ = 1 refuses the very next request and 0
        // matches none. A refused request still counts as taken.
        if (++self.taken_ == self.failing_) {
            return nullptr;
        }
        const size_t usable = (bytes + kPage - 1) / kPage * kPage;
        char* base = static_cast<char*>(VirtualAlloc(nullptr, usable + kPage, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        if (base == nullptr) {
            return nullptr;
        }
        DWORD old = 0;
        VirtualProtect(base + usable, kPage, PAGE_NOACCESS, &old);
        // For 100 bytes the block starts at base + 3996 and its last byte is the last before the
        // guard.
        char* block = base + usable - bytes;  // zero-filled, as LMEM_ZEROINIT asks
        self.live_[block] = base;
        return block;
    }

    static HLOCAL WINAPI GuardedFree(HLOCAL block) {
        GuardedLocalHeap& self = *current;
        auto found = self.live_.find(static_cast<char*>(block));
        if (found == self.live_.end()) {
            // Freeing null is allowed and does nothing; any other unknown address is marked as
            // foreign.
            if (block != nullptr) {
                self.foreign_ = true;
            }
            // As with LocalFree, the block itself is returned when it was not freed, and null when
            // it was.
            return block;
        }
        // Giving the pages back makes a later touch of the block fault too, as long as the address
        // has not been handed out again.
        VirtualFree(found->second, 0, MEM_RELEASE);
        self.live_.erase(found);
        return nullptr;
    }

    static GuardedLocalHeap* current;
    testsupport::ImportPatches patches_;
    // From the address handed out to the start of its pages, which VirtualFree needs for
    // MEM_RELEASE.
    std::map<char*, char*> live_;
    int failing_ = 0;
    int taken_ = 0;
    bool foreign_ = false;  // a block the heap did not hand out, or one it cannot make
};

GuardedLocalHeap* GuardedLocalHeap::current = nullptr;

std::string Hex(uint64_t v) { return sweep::Hex64(v); }

// The search stops at the field's size, so a field with no terminator is noticed without reading
// beyond it.
bool Terminated(const char* field, size_t size) { return std::memchr(field, '\0', size) != nullptr; }

// ---- Command tails ----

// A tail of 0 to 2,000 bytes: tokens of the launch's kinds, of junk and of
// every length, between blanks, tabs and control characters; sometimes a
// double-byte lead byte as the last byte.
std::string MakeTail(Random& r, uint32_t i) {
    static const char* const codes[] = {"KA_MOD", "kb_mod", "Kc_Mod", "KD_MOD", "ke_mod", "KF_MOD", "KZ_MOD", ""};
    static const char* const modes[] = {"1", "2", "3", "0", "-1", "5", "99999999999", "2x", "%d"};
    // Every seventh case takes its length from its number (case 14 has 14 bytes, case 2002 has 1),
    // the others draw one from 0 to 2,000. The draws happen in a fixed order from the seed; an
    // added or moved draw changes the cases the seeds stand for.
    const size_t length = i % 7 == 0 ? i % 2001 : r.Below(2001);
    std::string tail;
    auto separator = [&] {
        const uint32_t n = r.Below(4);
        for (uint32_t k = 0; k < n; ++k) {
            // Only blank and tab separate tokens for ModelToken; the control characters become
            // part of the token beside them. Blank stands twice among the six.
            tail += " \t\x01\x0B\x1F "[r.Below(6)];
        }
        // When this adds no blank either, the next token runs straight into the one before it.
        if (n == 0 && r.Chance(70)) {
            tail += ' ';
        }
    };
    auto token = [&](uint32_t kind) {
        switch (kind) {
        case 0:
            tail += codes[r.Below(8)];
            break;
        case 1:
            tail += modes[r.Below(9)];
            break;
        default: {
            // One of three kinds of length: 250 to 259, anything below 1,500, or below 40.
            const uint32_t n = r.Chance(20) ? 250 + r.Below(10) : r.Chance(10) ? r.Below(1500) : r.Below(40);
            for (uint32_t k = 0; k < n; ++k) {
                // Either a visible ASCII character, 0x21 to 0x7E, or any byte from 1 to 255, which
                // may be a blank and split the token. Zero is never drawn, since it would end the
                // tail early.
                tail += static_cast<char>(r.Chance(80) ? 0x21 + r.Below(0x5E) : 1 + r.Below(255));
            }
        }
        }
    };
    if (r.Chance(15)) {
        while (tail.size() < length) {
            tail += static_cast<char>(1 + r.Below(255));  // byte soup
        }
    } else {
        for (uint32_t t = 0; tail.size() < length; ++t) {
            separator();
            // The first token is often a code and the third often a mode; the rest is junk. A
            // round may add nothing at all, so the loop goes by the size reached and not by a
            // number of tokens.
            token(t == 0 ? (r.Chance(70) ? 0 : 2) : t == 2 ? (r.Chance(60) ? 1 : 2) : 2);
        }
    }
    // The last token usually runs over the length, so the tail is cut to it.
    tail.resize(length);
    if (length > 0 && i % 5 == 0) {
        // 0x81 to 0x9F and 0xE0 to 0xFC are the lead bytes of the Japanese code page 932. With one
        // right before the terminator, a scan that steps two bytes blindly would pass the
        // terminator and land on the guard page.
        tail.back() = static_cast<char>(r.Chance(50) ? 0x81 + r.Below(0x1F) : 0xE0 + r.Below(0x1D));
    }
    return tail;
}

// What NextToken gives for text: found, the token (empty when it would not
// fit its block) and the offset it returns.
struct TokenModel {
    bool found = false;
    std::string token;
    size_t end = 0;
};

// For "  KA_MOD 1" the token starts at 2 and end is 8, on the blank behind it and not after it. A
// text of blanks only is found with an empty token, and the next call, at the terminator, finds
// none. CharNextA moves by whole characters, so the second byte of a double-byte character is not
// examined by itself.
TokenModel ModelToken(const char* text) {
    TokenModel m;
    if (*text == '\0') {
        return m;
    }
    m.found = true;
    size_t at = 0;
    while (text[at] == ' ' || text[at] == '\t') {
        at = static_cast<size_t>(CharNextA(text + at) - text);
    }
    const size_t start = at;
    while (text[at] != '\0' && text[at] != ' ' && text[at] != '\t') {
        at = static_cast<size_t>(CharNextA(text + at) - text);
    }
    m.token = std::string(text + start, at - start);
    // One byte of the block belongs to the terminator. A token that is too long comes out empty,
    // but end still lies behind all of it, so reading goes on with the next one.
    if (m.token.size() > kWorkBlockSize - 1) {
        m.token.clear();
    }
    m.end = at;
    return m;
}

TEST(NextTokenSweep, GeneratedTails) {
    sweep::InstallFaultReport();
    // The variable counts as set once its required size is above 0. The test is then skipped
    // instead of passing on a code page without the lead bytes it was asked to cover.
    if (GetEnvironmentVariableA("SKOLVANE_SWEEP_DOUBLE_BYTE", nullptr, 0) > 0 && !IsDBCSLeadByte(0x81)) {
        GTEST_SKIP() << "asked for a double-byte code page, but the ANSI code page is " << GetACP();
    }
    GuardedArea textArea(2048);
    GuardedArea blockArea(kWorkBlockSize);
    ASSERT_TRUE(textArea.Ready() && blockArea.Ready());
    // The block's last byte is the last before the guard, so writing kWorkBlockSize + 1 bytes
    // faults.
    char* block = blockArea.End() - kWorkBlockSize;
    std::vector<std::string> problems;
    uint32_t calls = 0, leadLast = 0;
    const uint32_t kTails = 10000;
    for (uint32_t i = 0; i < kTails; ++i) {
        // The seed comes from a name and the case's number, so a reported case can be built again
        // without running those before it.
        const uint64_t seed = sweep::CaseSeed("NextToken", i);
        Random r(seed);
        const std::string tail = MakeTail(r, i);
        const std::string name = "NextToken #" + std::to_string(i) + " (seed " + Hex(seed) + ", " +
                                 std::to_string(tail.size()) + " bytes)";
        sweep::SetCurrentCase(name);
        const char* text = textArea.PlaceText(tail);
        leadLast += !tail.empty() && IsDBCSLeadByte(static_cast<BYTE>(tail.back())) ? 1 : 0;
        const char* p = text;
        // Every token found moves at least one byte on and a tail has at most 2,000, so 2,100
        // rounds are enough to reach the call that finds none.
        for (int token = 0; token < 2100; ++token) {
            // The filler shows whether the block was written at all, and keeps a zero left by the
            // previous token from passing as this one's terminator.
            std::memset(block, '#', kWorkBlockSize);
            const TokenModel m = ModelToken(p);
            const char* next = NextToken(p, block);
            ++calls;
            if (!m.found) {
                if (next != nullptr) {
                    problems.push_back(name + ": a token behind the end of the text");
                } else if (std::string(block, kWorkBlockSize) != std::string(kWorkBlockSize, '#')) {
                    problems.push_back(name + ": the block was written with no token to read");
                }
                break;
            }
            if (next == nullptr) {
                problems.push_back(name + ": token " + std::to_string(token) + " not found");
                break;
            }
            // The terminator is looked for before the block is read as a string; without one, that
            // read would run into the guard page. The message below bounds its own read for the
            // same reason.
            if (static_cast<size_t>(next - p) != m.end || std::memchr(block, '\0', kWorkBlockSize) == nullptr ||
                std::string(block) != m.token) {
                problems.push_back(name + ": token " + std::to_string(token) + " is '" +
                                   sweep::Shown(std::string(block, strnlen(block, kWorkBlockSize)), 60) +
                                   "', expected '" + sweep::Shown(m.token, 60) + "'");
                break;
            }
            p = next;
        }
        if (std::string(text) != tail) {
            problems.push_back(name + ": the tail was changed");
        }
    }
    std::printf("NextToken: %u tails, %u calls, ANSI code page %u, %u tails ending in a lead byte\n", kTails,
                calls, GetACP(), leadLast);
    std::string shown;
    for (size_t n = 0; n < problems.size() && n < 20; ++n) {
        shown += problems[n] + "\n";
    }
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems\n" << shown;
}

// ---- The launch and module preparation against the engine stand-in ----

class LaunchSweep : public ::testing::Test {
protected:
    void SetUp() override {
        sweep::InstallFaultReport();
        // Without the replacements the tests would run on the real heap and notice neither
        // overruns nor lost blocks.
        ASSERT_TRUE(heap_.Ready()) << "the local heap's functions are not in the exe's import table";
        CreateDirectoryA("C:\\Animations", nullptr);
        // Module paths without a folder lead the engine's files here.
        CreateDirectoryA("C:\\Sweep", nullptr);
        SetCurrentDirectoryA("C:\\Sweep");
        files_.UseHere();
    }

    // A fresh engine and record for one case, with the stand-in's script.
    void Restart(const std::string& script) {
        // Each call loads the libraries, so each case must end with UnLoadAllLibraries.
        files_.Prepare(script);
        LoadAllLibraries();
        playerState = PlayerState{};
        // Set after the record is cleared, which would wipe it.
        playerState.engine = GetVXIhInstance();
        Drain();
        // Prepared once more, so that no loading or draining lies between this preparation and the
        // case.
        files_.Prepare(script);
    }

    static void Drain() {
        MSG message;
        // With no window and no range given, every message of this thread is taken, WM_QUIT
        // included, and none is dispatched. What one case posted thus cannot end or disturb the
        // next.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    // The record's texts are terminated inside their fields.
    static std::string RecordProblem() {
        if (!Terminated(playerState.lastError, sizeof playerState.lastError)) {
            return "the last failure's description has no terminator";
        }
        if (!Terminated(playerState.moduleFileName, sizeof playerState.moduleFileName)) {
            return "the module name has no terminator";
        }
        if (!Terminated(playerState.hostWindowClass, sizeof playerState.hostWindowClass)) {
            return "the host window class has no terminator";
        }
        return "";
    }

    static void Report(const char* what, uint32_t cases, DWORD start, const std::vector<std::string>& problems) {
        std::printf("%s: %u cases in %lu ms\n", what, cases, GetTickCount() - start);
        std::string shown;
        for (size_t n = 0; n < problems.size() && n < 20; ++n) {
            shown += problems[n] + "\n";
        }
        EXPECT_TRUE(problems.empty()) << problems.size() << " problems\n" << shown;
    }

    // Declared before files_, so it is built first and destroyed last: the guarded heap is in
    // place for the whole life of the engine's files.
    GuardedLocalHeap heap_;
    playertest::EngineFiles files_;
};

// Four of the 13 entries are 0, so that calls often succeed and a case gets further; the ends of
// the short range are here too. RandomScript draws an index below 13, which must stay the number
// of entries.
const short kStatuses[] = {0, 0, 0, 0, 1, 2, 5, 13, 27, -1, -2, 32767, -32768};

std::string RandomScript(Random& r, const std::vector<std::string>& modules) {
    std::string script;
    for (const std::string& module : modules) {
        for (const char* operation : {"CompileFile", "LoadFile", "CompileMem", "SaveModule"}) {
            if (r.Chance(30)) {
                script += std::string(operation) + " " + module + " " + std::to_string(kStatuses[r.Below(13)]) + "\n";
            }
        }
        if (r.Chance(20)) {
            script += "FindModule " + module + " " + std::to_string(r.Below(3)) + "\n";
        }
    }
    if (r.Chance(30)) {
        script += "StartSub InitializeAnim " + std::to_string(kStatuses[r.Below(13)]) + "\n";
    }
    if (r.Chance(30)) {
        std::string path = "C:\\Animations";
        const uint32_t n = r.Below(100);
        for (uint32_t k = 0; k < n; ++k) {
            path += "\\ab %"[r.Below(4)];
        }
        script += "LibraryPath " + path + "\n";
    }
    return script;
}

TEST_F(LaunchSweep, ProcessArgsOverGeneratedTails) {
    GuardedArea tailArea(2048);
    ASSERT_TRUE(tailArea.Ready());
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Veltrum\\Arvelle\\7.0", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    std::unique_ptr<playertest::TestWindow> hostWindow;
    std::vector<std::string> problems;
    const DWORD start = GetTickCount();
    const uint32_t kCases = 2000;
    int blocks = 0;
    for (uint32_t i = 0; i < kCases; ++i) {
        const uint64_t seed = sweep::CaseSeed("ProcessArgs", i);
        Random r(seed);
        const std::string tail = MakeTail(r, i);
        const std::string name = "ProcessArgs #" + std::to_string(i) + " (seed " + Hex(seed) + ", " +
                                 std::to_string(tail.size()) + " bytes)";
        // The host: its window now and then, its registry values of any length.
        if (r.Chance(50) != (hostWindow != nullptr)) {
            // Reached only when the draw differs from the present state, and then switches it.
            // Afterwards the window exists exactly when the draw was true, so the case does not
            // depend on the one before it.
            hostWindow.reset(hostWindow ? nullptr : new playertest::TestWindow("KaMainWnd", GetModuleHandleA(nullptr), false));
        }
        // With 300 letters the path has 309 characters, more than MAX_PATH; otherwise it has 9 to
        // 28.
        const std::string path = "C:\\Hosts\\" + std::string(r.Chance(10) ? 300 : r.Below(20), 'h');
        RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                       static_cast<DWORD>(path.size() + 1));
        if (r.Chance(80)) {
            RegSetValueExA(key, "Name", 0, REG_SZ, reinterpret_cast<const BYTE*>("Arvelle"), 8);
        } else {
            // Fails when the value is not there, which leaves the state wanted here all the same.
            RegDeleteValueA(key, "Name");
        }
        Restart(RandomScript(r, {"QXDLIB07", "QXHSTA07", "demo"}));
        // Set only after the preparation, so that a fault while preparing is not reported under
        // this case's name.
        sweep::SetCurrentCase(name);
        // Armed last, so the numbering covers the launch alone: one of its first 16 allocations
        // may fail, and preparing the engine uses up none of them.
        heap_.Restart(r.Chance(10) ? static_cast<int>(1 + r.Below(16)) : 0);
        const char* text = tailArea.PlaceText(tail);
        const short status = ProcessArgs(text);
        sweep::SetCurrentCase("(between cases)");
        blocks += heap_.Taken();
        Drain();
        std::string problem = RecordProblem();
        // Must hold for every status, also when an allocation was refused halfway. A finding here
        // replaces one about the record, so a case reports a single problem.
        if (heap_.Live() != 0) {
            problem = std::to_string(heap_.Live()) + " local blocks were not given back (status " +
                      std::to_string(status) + ")";
        } else if (heap_.Foreign()) {
            problem = "a local block the player did not take was freed, or a movable one asked for";
        } else if (std::string(text) != tail) {
            problem = "the command tail was changed";
        }
        if (!problem.empty()) {
            problems.push_back(name + ": " + problem);
        }
        UnLoadAllLibraries();
    }
    RegCloseKey(key);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Veltrum\\Arvelle\\7.0");
    // The guarded heap really stood in for the local heap.
    EXPECT_GT(blocks, static_cast<int>(kCases)) << "the launch took its work blocks elsewhere";
    Report("ProcessArgs", kCases, start, problems);
}

TEST_F(LaunchSweep, PrepareModuleOverRandomFlagsAndStatuses) {
    GuardedArea pathArea(2048);
    GuardedArea scriptArea(4096);
    ASSERT_TRUE(pathArea.Ready() && scriptArea.Ready());
    std::vector<std::string> problems;
    const DWORD start = GetTickCount();
    const uint32_t kCases = 3000;
    for (uint32_t i = 0; i < kCases; ++i) {
        const uint64_t seed = sweep::CaseSeed("PrepareModule", i);
        Random r(seed);
        // A module name the script can address, in a path of any length.
        const std::string module = "M" + std::to_string(r.Below(1000));
        std::string path;
        const uint32_t folders = r.Below(6);
        for (uint32_t k = 0; k < folders; ++k) {
            // A folder name may be empty, which puts two backslashes in a row, or up to 599
            // characters long.
            const uint32_t n = r.Chance(10) ? r.Below(600) : r.Below(12);
            for (uint32_t c = 0; c < n; ++c) {
                path += static_cast<char>(r.Chance(90) ? 'a' + r.Below(26) : 1 + r.Below(255));
            }
            path += '\\';
        }
        // A name of 250 to 269 characters lies around MAX_PATH (260). The script does not mention
        // it, so its lines for the module do not apply then.
        path += r.Chance(10) ? std::string(250 + r.Below(20), 'n') : module;
        if (path.size() > 2000) {
            // Five long folders and a long name could exceed 3,000 characters. The cut may take
            // away the module's name as well.
            path.resize(2000);
        }
        // Usually one of the 16 combinations of the four low bits; otherwise any bits, to show
        // that the higher ones ask for nothing.
        const int flags = r.Chance(70) ? static_cast<int>(r.Below(16)) : static_cast<int>(r.Next());
        const std::string name = "PrepareModule #" + std::to_string(i) + " (seed " + Hex(seed) + ", flags " +
                                 std::to_string(flags) + ", path of " + std::to_string(path.size()) + " bytes)";
        Restart(RandomScript(r, {module}));
        playerState.sharedScript = r.Chance(50) ? scriptArea.PlaceText("Welcome\nThat is all") : nullptr;
        // Compiling from memory reads the shared script, so with that flag set it gets at least an
        // empty text and never null.
        if ((flags & kCompileMemory) != 0 && playerState.sharedScript == nullptr) {
            playerState.sharedScript = scriptArea.PlaceText("");
        }
        sweep::SetCurrentCase(name);
        heap_.Restart(r.Chance(10) ? static_cast<int>(1 + r.Below(3)) : 0);
        const char* text = pathArea.PlaceText(path);
        const int result = PrepareModule(text, flags);
        sweep::SetCurrentCase("(between cases)");
        Drain();
        std::string problem = RecordProblem();
        bool known = result == 0 || result == 1 || result == 13;
        for (short s : kStatuses) {
            // A result must be one of the player's own values above or a status the script may
            // have given the engine; any other number was not passed on correctly.
            known = known || result == s;
        }
        if (!known) {
            problem = "result " + std::to_string(result) + " is no status of the engine nor of the player";
        } else if ((flags & 15) == 0 && result != 0) {
            // Flags of 16, for example, have none of the four low bits set, so the result must be
            // 0 whatever the script says.
            problem = "no step was asked for, yet the result is " + std::to_string(result);
        } else if (heap_.Live() != 0) {
            problem = std::to_string(heap_.Live()) + " local blocks were not given back";
        } else if (std::string(text) != path) {
            problem = "the path was changed";
        }
        if (!problem.empty()) {
            problems.push_back(name + ": " + problem);
        }
        UnLoadAllLibraries();
    }
    Report("PrepareModule", kCases, start, problems);
}

}  // namespace
