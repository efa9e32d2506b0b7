// The handle code logs through: a named logger sharing the writer of its name.
#pragma once

#include "zel/common/logging/ScopedLogger.h"

#include <exception>
#include <memory>
#include <string>

namespace zel::common::logging {

class Logger {
public:
    /// The logger of a dotted name, from the logging manager.
    explicit Logger(const std::string& name);
    /// A logger over an existing writer (used by the logging manager).
    explicit Logger(std::shared_ptr<LogWriter> writer);
    virtual ~Logger() = default;
    Logger(const Logger&) = default;
    Logger& operator=(const Logger&) = default;

    /// A statement at `level`; its stream is null when the level is disabled.
    ScopedLogger log(const LogLevel& level) const { return ScopedLogger(m_writer, level); }

    bool isEnabledFor(LogLevel level) const { return m_writer->isEnabledFor(level); }
    bool isLevelEnabled(LogLevel level) const { return isEnabledFor(level); }
    bool isTraceEnabled() const { return isEnabledFor(LogLevel::Trace); }
    bool isDebugEnabled() const { return isEnabledFor(LogLevel::Debug); }
    bool isInfoEnabled() const { return isEnabledFor(LogLevel::Info); }
    bool isWarnEnabled() const { return isEnabledFor(LogLevel::Warn); }
    bool isErrorEnabled() const { return isEnabledFor(LogLevel::Error); }
    bool isFatalEnabled() const { return isEnabledFor(LogLevel::Fatal); }

    LogLevel getLevel() const noexcept { return m_writer->getLevel(); }

    /// Hands a ready event to the writer.
    void logEvent(const LogEvent& event) const;

    /// "<text> - entry" at Trace.
    void entry(const char* text) const;
    /// "<text> - exit" at Trace.
    void exit(const char* text) const;
    /// "<text> - catching <what>" at Debug.
    void catching(const char* text, const std::exception& exception) const;
    /// One event carrying raw bytes, printed as Base64 by the message conversion.
    void logBinary(LogLevel level, const void* data, std::size_t size) const;

    const std::shared_ptr<LogWriter>& getWriter() const noexcept { return m_writer; }

private:
    void fixedStatement(LogLevel level, const char* text, const char* tail) const;

    std::shared_ptr<LogWriter> m_writer;
};

/// The logger of a dotted name.
Logger getLogger(const std::string& name);

}  // namespace zel::common::logging

/// Writes `expression` (a stream insertion chain) into a statement of `logger` at `level` when
/// that level is enabled; nothing is built or formatted otherwise.
#define ZEL_LOG(logger, level, expression)                                                 \
    do {                                                                                   \
        if ((logger).isEnabledFor(level)) {                                                \
            ::zel::common::logging::ScopedLogger zelLogStatement_ = (logger).log(level);   \
            if (std::ostream* zelLogStream_ = zelLogStatement_.getStream()) {              \
                *zelLogStream_ << expression;                                              \
            }                                                                              \
        }                                                                                  \
    } while (false)
