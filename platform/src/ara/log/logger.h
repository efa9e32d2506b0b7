// A platform log context: a four-character id and a description; lives for the whole process.
#pragma once

#include "ara/log/common.h"
#include "ara/log/log_stream.h"

#include <string>
#include <vector>

namespace ara::log {

class Logger {
public:
    Logger(std::string contextId, std::string description);
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    LogStream LogFatal() const { return WithLevel(LogLevel::kFatal); }
    LogStream LogError() const { return WithLevel(LogLevel::kError); }
    LogStream LogWarn() const { return WithLevel(LogLevel::kWarn); }
    LogStream LogInfo() const { return WithLevel(LogLevel::kInfo); }
    LogStream LogDebug() const { return WithLevel(LogLevel::kDebug); }
    LogStream LogVerbose() const { return WithLevel(LogLevel::kVerbose); }

    /// A statement at `level`; it drops its pieces when the level is not enabled.
    LogStream WithLevel(LogLevel level) const;

    /// True when a record of `level` would be written.
    bool IsLogEnabled(LogLevel level) const noexcept;

    const std::string& ContextId() const noexcept { return m_contextId; }
    const std::string& Description() const noexcept { return m_description; }

    /// Writes one finished record, its rendered text and its arguments; used by LogStream.
    void emit(LogLevel level, const std::string& text, const std::vector<std::string>& arguments) const;

private:
    std::string m_contextId;
    std::string m_description;
};

}  // namespace ara::log
