#pragma once

// The engine stand-in's two files for one test: the script it answers by
// and the journal of the calls it took (see testing/engine).

#include <windows.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace playertest {

typedef std::vector<std::string> Lines;

class EngineFiles {
public:
    // Fresh names in the temporary folder; no script, an empty journal.
    EngineFiles();
    ~EngineFiles();
    EngineFiles(const EngineFiles&) = delete;
    EngineFiles& operator=(const EngineFiles&) = delete;

    // Writes the script and empties the journal, for the next run.
    void Prepare(const std::string& script) const;
    // The journal, one call a line.
    Lines Journal() const;
    // Adds a line of the test's own, between the engine's lines.
    void Note(const std::string& line) const;
    // For a child process: the variables that name the two files.
    std::vector<std::pair<std::string, std::string>> Environment() const;
    // For this process: the stand-in reads the variables at each call.
    void UseHere() const;

    const std::string& ScriptPath() const { return script_; }
    const std::string& JournalPath() const { return journal_; }

private:
    std::string script_;
    std::string journal_;
};

// Writes text into a file, replacing it.
void WriteFile(const std::string& path, const std::string& text);

// A temporary file name of the test's own.
std::string TemporaryPath(const char* prefix);

// The parts one after the other.
Lines Join(std::initializer_list<Lines> parts);

// Lines joined for a failure message.
std::string Show(const Lines& lines);

}  // namespace playertest
