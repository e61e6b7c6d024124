// The manuals' command examples against the real programs: every example
// block of docs/Skolvane.txt and docs/QXDPLY07.txt (copied beside the test
// exes into manuals\) is run in this test's prefix, a 64-bit one, in the
// order the manual gives them, on a machine named PC0042 with the sample
// beans registered (the clock bean as the platform's registrar leaves it,
// SampleBeans calendar and plain), and what the program prints must be
// what the manual shows.
//
// An example is a line indented by four blanks that starts with a prompt,
// the command, followed by the lines it prints, indented the same way
// (empty lines included), up to the next command or the first line of
// prose. A line "..." in an example stands for any lines, none included.
// The prompt "> " is the command prompt's; there the test runs
//   > Skolvane <arguments>           the tool, as a command prompt starts it;
//                                    "> <file>" at its end writes the output
//                                    to that file instead, and the manual
//                                    then shows nothing after it
//   > HostSimulator <arguments>      the host simulator, beside the player
//                                    and the engine stand-in
//   > echo %ERRORLEVEL%              prints the last run's exit status
//   > set <name>=<value>             sets the variable for what follows,
//                                    in place of any earlier value
//   > md ..., > echo ..., > type ..., > reg import ...
//                                    through the system's command prompt,
//                                    the 64-bit one where the system has it
// The prompts "PS> " and "PS <folder>> " are PowerShell's, which does not
// run here; the test runs the command inside such a line:
//   PS C:\Tools> .\Skolvane <arguments>
//                                    the tool, its arguments unquoted as
//                                    PowerShell hands them over ('...' and
//                                    "..."); braces or a ">" outside quotes
//                                    fail the example, as PowerShell would
//                                    take them for a script block or write
//                                    the output re-encoded
//   PS C:\Tools> $LASTEXITCODE       prints the last run's exit status
//   PS C:\Tools> cmd /c "<command>"  the command as a command prompt line
// Every other command (certutil, a type of the release zip's checksum file,
// which this prefix does not hold, the deployment scripts, PowerShell's own
// commands) is passed over, and its output not checked.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <ole2.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BeanFixture.h"
#include "support/ChildProcess.h"
#include "support/CommandPrompt.h"
#include "support/FileTree.h"
#include "support/RegistryExport.h"

namespace {

using testsupport::StartsWith;

using testsupport::CommandPrompt;
const char kIndent[] = "    ";
const char kElision[] = "...";

struct Example {
    int line = 0;                     // the command's line in the manual, from 1
    bool powerShell = false;          // a PowerShell line, not the command prompt's
    std::string command;              // the text after the prompt
    std::vector<std::string> output;  // the lines shown after it, without the indentation
};

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

void DropTrailingEmptyLines(std::vector<std::string>& lines) {
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
}

// A command line of an example: indented, then "> " (the command prompt),
// or "PS> " or "PS <folder>> " (PowerShell) after the blanks.
bool IsCommandLine(const std::string& line, std::string* command, bool* powerShell) {
    if (!StartsWith(line, kIndent)) {
        return false;
    }
    const std::string rest = line.substr(sizeof kIndent - 1);
    if (StartsWith(rest, "> ")) {
        *command = rest.substr(2);
        *powerShell = false;
        return true;
    }
    if (StartsWith(rest, "PS> ") || StartsWith(rest, "PS ")) {
        const size_t end = rest.find("> ");
        if (end != std::string::npos && (end == 2 || rest.find(' ', 3) > end)) {
            *command = rest.substr(end + 2);
            *powerShell = true;
            return true;
        }
    }
    return false;
}

// The arguments of a PowerShell line as PowerShell hands them to a program:
// each blank-separated word, its single or double quotes taken off (''
// inside single quotes is one quote). Sets *fault for what PowerShell would
// not hand over as shown: braces outside quotes (a script block) and ">"
// (a redirection, which re-encodes the output).
std::string PowerShellArguments(const std::string& text, std::string* fault) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ') {
            if (inWord) {
                words.push_back(word);
            }
            word.clear();
            inWord = false;
        } else if (c == '\'' || c == '"') {
            inWord = true;
            size_t j = i + 1;
            for (; j < text.size(); ++j) {
                if (text[j] == c && c == '\'' && j + 1 < text.size() && text[j + 1] == '\'') {
                    word += c;
                    ++j;
                } else if (text[j] == c) {
                    break;
                } else {
                    word += text[j];
                }
            }
            if (j == text.size()) {
                *fault = "a quote is not closed";
            }
            i = j;
        } else {
            if (c == '{' || c == '}') {
                *fault = "braces outside quotes are a script block to PowerShell";
            } else if (c == '>') {
                *fault = "PowerShell's > re-encodes the output: the manual gives cmd /c for that";
            }
            word += c;
            inWord = true;
        }
    }
    if (inWord) {
        words.push_back(word);
    }
    std::string arguments;
    for (const std::string& w : words) {
        arguments += (arguments.empty() ? "" : " ") + (w.find(' ') == std::string::npos ? w : "\"" + w + "\"");
    }
    return arguments;
}

std::vector<Example> ReadExamples(const std::string& text) {
    std::vector<Example> examples;
    const std::vector<std::string> lines = SplitLines(text);
    bool inExample = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        std::string command;
        bool powerShell = false;
        if (IsCommandLine(line, &command, &powerShell)) {
            if (inExample) {
                DropTrailingEmptyLines(examples.back().output);
            }
            Example example;
            example.line = static_cast<int>(i) + 1;
            example.command = command;
            example.powerShell = powerShell;
            examples.push_back(example);
            inExample = true;
        } else if (inExample && (line.empty() || StartsWith(line, kIndent))) {
            examples.back().output.push_back(line.empty() ? line : line.substr(sizeof kIndent - 1));
        } else if (inExample) {
            DropTrailingEmptyLines(examples.back().output);
            inExample = false;
        }
    }
    if (inExample) {
        DropTrailingEmptyLines(examples.back().output);
    }
    return examples;
}

// Whether the printed lines are the shown ones, "..." standing for any lines.
bool Matches(const std::vector<std::string>& shown, size_t i, const std::vector<std::string>& printed, size_t j) {
    if (i == shown.size()) {
        return j == printed.size();
    }
    if (shown[i] == kElision) {
        for (size_t k = j; k <= printed.size(); ++k) {
            if (Matches(shown, i + 1, printed, k)) {
                return true;
            }
        }
        return false;
    }
    return j < printed.size() && shown[i] == printed[j] && Matches(shown, i + 1, printed, j + 1);
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += "    | " + line + "\n";
    }
    return text.empty() ? "    (nothing)\n" : text;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    CloseHandle(file);
    return ok;
}

// The machine's name as the system gives it to programs.
bool NameTheComputer(const char* name) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\ComputerName\\ActiveComputerName", 0,
                        nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const bool ok = RegSetValueExA(key, "ComputerName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                                   static_cast<DWORD>(lstrlenA(name) + 1)) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

// The options of the tool an example ran ("-d", "-u" and so on, in lower case).
std::string OptionOf(const std::string& arguments) {
    std::string option = arguments.substr(0, arguments.find(' '));
    for (char& c : option) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return option;
}

class ManualExamples : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(NameTheComputer("PC0042")) << "the computer's name cannot be set";
        // The clock bean as the platform's registrar leaves it on 64-bit
        // Windows (its interface keys in both views), as on the machines
        // the manual was written for; the other two as the demo has them.
        beanfixture::BeanOptions clock = beanfixture::BeanNumber(1);
        clock.name = "Sample Clock Bean";
        clock.javaClass = "sample.beans.Clock";
        clock.progId = "Sample.ClockBean.1";
        clock.versionIndependentProgId = "Sample.ClockBean";
        clock.jarFileName = "C:\\Beans\\clock.jar";
        clock.typeLibFileName = "Clock.tlb";
        clock.platformRegistrar = true;
        OleInitialize(nullptr);
        const std::string failure = beanfixture::RegisterBean(clock);
        OleUninitialize();
        ASSERT_EQ(failure, "") << "the clock bean cannot be registered";
        for (const char* sample : {"calendar", "plain"}) {
            const testsupport::ProcessResult r = testsupport::RunProcess("SampleBeans.exe", sample);
            ASSERT_EQ(r.exitCode, 0u) << "SampleBeans " << sample << ": " << r.errors;
        }
        // The examples' own working folder, for the files they write.
        ASSERT_TRUE(CreateDirectoryA("C:\\Admin", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
        ASSERT_TRUE(SetCurrentDirectoryA("C:\\Admin"));
    }

    // Runs every example of the manual in turn, noting in ran_ the tool's
    // options and the other programs that the examples ran.
    void RunManual(const std::string& file) {
        const std::string path = testsupport::ExeFolder() + "manuals\\" + file;
        const std::string text = testsupport::ReadFileBytes(path);
        EXPECT_FALSE(text.empty()) << path << " does not read";
        for (const Example& example : ReadExamples(text)) {
            const std::string where = file + ", line " + std::to_string(example.line) + ": " +
                                      (example.powerShell ? "PS> " : "> ") + example.command;
            std::vector<std::string> printed;
            if (!(example.powerShell ? RunPowerShellLine(example.command, where, &printed)
                                     : RunCommandLine(example.command, where, &printed))) {
                continue;  // not run here: its output is not checked
            }
            DropTrailingEmptyLines(printed);
            EXPECT_TRUE(Matches(example.output, 0, printed, 0))
                << where << "\nThe program prints:\n" << Joined(printed) << "The manual shows:\n" << Joined(example.output);
        }
    }

    // The tool with these arguments; "> <file>" at their end writes its
    // output to that file, as a command prompt would.
    void RunTool(std::string arguments, const std::string& where, std::vector<std::string>* printed) {
        std::string target;
        const size_t redirect = arguments.find(" > ");
        if (redirect != std::string::npos) {
            target = arguments.substr(redirect + 3);
            arguments.erase(redirect);
        }
        const testsupport::ProcessResult r = testsupport::RunProcess("Skolvane.exe", arguments, environment_);
        EXPECT_TRUE(r.finished) << where << ": the tool did not end";
        EXPECT_EQ(r.errors, "") << where << ": the tool wrote to its error stream";
        lastStatus_ = r.exitCode;
        ran_.insert(OptionOf(arguments));
        if (target.empty()) {
            *printed = SplitLines(r.output);
        } else {
            EXPECT_TRUE(WriteFileBytes(target, r.output)) << where << ": " << target << " cannot be written";
        }
    }

    // A command prompt's line; false for one not run here.
    bool RunCommandLine(const std::string& command, const std::string& where, std::vector<std::string>* printed) {
        if (StartsWith(command, "Skolvane ") || command == "Skolvane") {
            RunTool(command.size() > 9 ? command.substr(9) : std::string(), where, printed);
        } else if (StartsWith(command, "HostSimulator ")) {
            const testsupport::ProcessResult r =
                testsupport::RunProcess("HostSimulator.exe", command.substr(14), environment_, 120000);
            EXPECT_TRUE(r.finished) << where << ": the host simulator did not end";
            lastStatus_ = r.exitCode;
            ran_.insert("HostSimulator");
            *printed = SplitLines(r.output);
        } else if (command == "echo %ERRORLEVEL%") {
            printed->push_back(std::to_string(static_cast<int>(lastStatus_)));
        } else if (StartsWith(command, "set ") && command.find('=') != std::string::npos) {
            const size_t equals = command.find('=');
            const std::string name = command.substr(4, equals - 4);
            // As the command prompt does: a variable set again has its new value alone.
            for (auto it = environment_.begin(); it != environment_.end();) {
                it = lstrcmpiA(it->first.c_str(), name.c_str()) == 0 ? environment_.erase(it) : it + 1;
            }
            environment_.emplace_back(name, command.substr(equals + 1));
        } else if (StartsWith(command, "md ") || StartsWith(command, "echo ") ||
                   (StartsWith(command, "type ") && command.find(".zip") == std::string::npos) ||
                   StartsWith(command, "reg import ")) {
            const testsupport::ProcessResult r =
                testsupport::RunProcess(CommandPrompt(), "/d /s /c \"" + command + "\"", environment_);
            EXPECT_EQ(r.exitCode, 0u) << where << ": " << r.output << r.errors;
            lastStatus_ = r.exitCode;
            *printed = SplitLines(r.output);
        } else {
            return false;
        }
        return true;
    }

    // The command inside a PowerShell line; false for one not run here.
    bool RunPowerShellLine(const std::string& command, const std::string& where, std::vector<std::string>* printed) {
        const char kTool[] = ".\\Skolvane";
        const char kCmd[] = "cmd /c \"";
        if (command == kTool || StartsWith(command, std::string(kTool) + " ")) {
            std::string fault;
            const std::string arguments = PowerShellArguments(command.substr(sizeof kTool - 1), &fault);
            EXPECT_EQ(fault, "") << where;
            ran_.insert("PowerShell");
            RunTool(arguments, where, printed);
        } else if (command == "$LASTEXITCODE") {
            printed->push_back(std::to_string(static_cast<int>(lastStatus_)));
        } else if (StartsWith(command, kCmd) && command.size() > sizeof kCmd && command.back() == '"') {
            const std::string inner = command.substr(sizeof kCmd - 1, command.size() - sizeof kCmd);
            EXPECT_TRUE(RunCommandLine(inner, where, printed)) << where << ": the command inside is not one run here";
        } else {
            return false;
        }
        return true;
    }

    DWORD lastStatus_ = 0;
    std::set<std::string> ran_;
    std::vector<std::pair<std::string, std::string>> environment_;
};

// The administrator's manual: every option of the tool is shown at work at
// least once, the usage text included, and every example is what the tool
// prints on 64-bit Windows.
TEST_F(ManualExamples, AdministratorsManual) {
    RunManual("Skolvane.txt");
    for (const char* option : {"-h", "-d", "-i", "-u", "-e", "-c", "-r"}) {
        EXPECT_EQ(ran_.count(option), 1u) << "Skolvane.txt shows no example of Skolvane " << option;
    }
    EXPECT_EQ(ran_.count("PowerShell"), 1u) << "Skolvane.txt shows no PowerShell example of the tool";
}

// The administrator's manual states the version of the tool it comes with
// (the project's, which the tool's version block and the zip's name carry),
// in its title and its first lines, so that a release that moves the
// version cannot ship last version's manual unnoticed.
TEST(AdministratorsManual, StatesTheToolsVersion) {
    const std::string text = testsupport::ReadFileBytes(testsupport::ExeFolder() + "manuals\\Skolvane.txt");
    const std::vector<std::string> lines = SplitLines(text);
    ASSERT_GE(lines.size(), 4u) << "Skolvane.txt is too short";
    EXPECT_EQ(lines[0], "SKOLVANE " EXPECTED_VERSION " - THE ADMINISTRATOR'S MANUAL") << "the title";
    EXPECT_TRUE(StartsWith(lines[3], "Version " EXPECTED_VERSION ". This manual is for Skolvane.exe version "
                                     EXPECTED_VERSION ","))
        << "the version line: " << lines[3];
}

// The integrator's manual: the host simulator's examples play a demo
// through the player and the engine stand-in as the manual shows.
TEST_F(ManualExamples, IntegratorsManual) {
    RunManual("QXDPLY07.txt");
    EXPECT_EQ(ran_.count("HostSimulator"), 1u) << "QXDPLY07.txt shows no example of the host simulator";
}

}  // namespace
