// Collects the lines of the pose-graph stream logger while it lives, at a chosen verbosity.
#pragma once

#include "zav/util/StreamLogger.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace goc::testsupport {

// Redirects the global logger for the lifetime of the object. Nested captures must end in reverse
// order of creation, since each restores the output it found.
class CapturedLog : public ZAV::util::ILoggerOut {
public:
    struct Line {
        std::string text;
        std::int32_t level;
        std::string file;
        std::int32_t line;
    };

    // The initialisers save the old output and verbosity before the body replaces them; the
    // destructor needs both to put the logger back.
    explicit CapturedLog(std::int32_t verbosity = 0)
        : previous(ZAV::util::StreamLogger::global().output()),
          previousVerbosity(ZAV::util::StreamLogger::global().getVerbosity())
    {
        ZAV::util::StreamLogger::global().output() = this;
        ZAV::util::StreamLogger::global().setVerbosity(verbosity);
    }
    // A copy would restore the logger a second time from its own destructor, so copying is ruled
    // out.
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;
    ~CapturedLog() override
    {
        ZAV::util::StreamLogger::global().output() = previous;
        ZAV::util::StreamLogger::global().setVerbosity(previousVerbosity);
    }

    void write(const std::string& text, std::int32_t level, const std::string& file, std::int32_t line) override
    {
        // Both lists grow together, so lines[i] is the text of records[i].
        records.push_back({text, level, file, line});
        lines.push_back(text);
    }

    // Matches a whole line, not a part of one: "abc" is not found in "abcd".
    bool contains(const std::string& text) const
    {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }

    std::vector<std::string> lines;
    std::vector<Line> records;

private:
    ZAV::util::ILoggerOut* previous;
    std::int32_t previousVerbosity;
};

}  // namespace goc::testsupport
