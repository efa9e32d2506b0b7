// Test hook of the platform log: records what is written while a CaptureSink lives.
#pragma once

#include "ara/log/common.h"

#include <string>
#include <vector>

namespace ara::log::testing {

struct Record {
    std::string contextId;
    LogLevel level;
    std::string text;                    ///< as written: the arguments separated by one blank
    std::vector<std::string> arguments;  ///< each argument of the statement as rendered, in order
};

/// While alive, every record that passes the level threshold is kept here instead of being
/// written to standard error. The threshold is set to `threshold` and restored at the end.
/// Only one sink may be alive at a time.
class CaptureSink {
public:
    explicit CaptureSink(LogLevel threshold = LogLevel::kVerbose);
    ~CaptureSink();
    CaptureSink(const CaptureSink&) = delete;
    CaptureSink& operator=(const CaptureSink&) = delete;

    std::vector<Record> records() const;
    /// Number of records with this context, level and exact text.
    std::size_t count(const std::string& contextId, LogLevel level, const std::string& text) const;
    /// Texts of all records of a context, in order.
    std::vector<std::string> texts(const std::string& contextId) const;
    void clear();
};

}  // namespace ara::log::testing
