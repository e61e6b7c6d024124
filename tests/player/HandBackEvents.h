#pragma once

// The engine's journal as the hand-back sees it, for the hand-back's tests.

#include <string>

#include "EngineFiles.h"

namespace playertest {

// A sub start is one line, "start" and the sub's name (the lookups before it
// are the sub call's own matter), and each run of engine turns is one line,
// "turns"; every other line stays as it is.
inline Lines HandBackEvents(const Lines& journal) {
    Lines events;
    std::string sub;
    for (const std::string& line : journal) {
        if (line.compare(0, 8, "FindSub(") == 0) {
            size_t open = line.find("L\"");
            size_t close = open == std::string::npos ? open : line.find('"', open + 2);
            sub = close == std::string::npos ? "?" : line.substr(open + 2, close - open - 2);
        } else if (line.compare(0, 9, "StartSub(") == 0) {
            events.push_back("start " + sub);
        } else if (line == "Resume()") {
            if (events.empty() || events.back() != "turns") {
                events.push_back("turns");
            }
        } else if (line.compare(0, 28, "ConvertPlatformStrToUnicode(") != 0 &&
                   line.compare(0, 11, "FindModule(") != 0) {
            events.push_back(line);
        }
    }
    return events;
}

}  // namespace playertest
