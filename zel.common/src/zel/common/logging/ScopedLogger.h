// One log statement: a text stream that becomes a log event when the statement ends.
#pragma once

#include "zel/common/logging/LogWriter.h"

#include <memory>
#include <iosfwd>
#include <ostream>

namespace zel::common::logging {

class ScopedLogger {
public:
    /// Opens the statement; a disabled statement (level below the threshold) allocates nothing.
    ScopedLogger(const std::shared_ptr<LogWriter>& writer, LogLevel level)
        : m_stream(nullptr), m_level(level)
    {
        if (writer && writer->isEnabledFor(level)) {
            open(writer);
        }
    }

    /// Emits the statement when it has a stream.
    virtual ~ScopedLogger()
    {
        if (m_stream != nullptr) {
            emit();
        }
    }

    ScopedLogger(ScopedLogger&& other) noexcept;
    ScopedLogger(const ScopedLogger&) = delete;
    ScopedLogger& operator=(const ScopedLogger&) = delete;
    ScopedLogger& operator=(ScopedLogger&&) = delete;

    /// The statement's stream, or null when the statement is disabled.
    std::ostream* getStream() const noexcept { return m_stream; }

private:
    void open(const std::shared_ptr<LogWriter>& writer);
    void emit() noexcept;

    std::shared_ptr<LogWriter> m_writer;
    std::ostream* m_stream;  ///< a string stream, null when disabled
    LogLevel m_level;
};

}  // namespace zel::common::logging
