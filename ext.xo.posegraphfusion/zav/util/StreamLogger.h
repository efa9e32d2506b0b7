// The process-wide text stream of the pose-graph library: collects one line and hands it to the
// current line sink when the library's verbosity reaches the line's threshold.
#pragma once

#include "zav/util/ILoggerOut.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

namespace ara::log {
class Logger;
}

namespace ZAV::util {

class StreamLogger {
public:
    /// The standard sink: the platform log context "PGFL"; levels 2 and 3 as they are, any other
    /// as 4 (info). File and line are not written.
    class SimpleLogger : public ILoggerOut {
    public:
        SimpleLogger();
        void write(const std::string& text, std::int32_t level, const std::string& file, std::int32_t line) override;

    private:
        ara::log::Logger& m_logger;
    };

    /// The one instance of the process, built before main runs.
    static StreamLogger& global();

    StreamLogger();
    StreamLogger(const StreamLogger&) = delete;
    StreamLogger& operator=(const StreamLogger&) = delete;
    ~StreamLogger();

    /// Starts describing the current line: its level, the verbosity it needs and its origin.
    StreamLogger& message(std::int32_t level, std::int32_t threshold, std::string file, std::int32_t line);

    template <typename T>
    StreamLogger& operator<<(const T& value)
    {
        m_text << value;
        return *this;
    }
    /// std::endl ends the line (emitting it when verbosity >= threshold); other manipulators act
    /// on the text stream.
    StreamLogger& operator<<(std::ostream& (*manipulator)(std::ostream&));

    void setVerbosity(std::int32_t verbosity) { m_verbosity = verbosity; }
    std::int32_t getVerbosity() const { return m_verbosity; }

    /// The current sink (null: nothing is emitted); the slot itself, so a caller may replace it.
    ILoggerOut*& output() { return m_output; }
    /// Makes a new platform-log sink (SimpleLogger, context "PGFL") the owned and current one,
    /// releasing the previous owned sink.
    void installPlatformSink();
    /// Makes `sink` the owned and current one, releasing the previous owned sink.
    void installOutput(std::unique_ptr<ILoggerOut> sink);

private:
    void endLine();

    std::ostringstream m_text;
    std::string m_file;
    std::int32_t m_line = 0;
    std::int32_t m_level = 0;
    std::int32_t m_threshold = 0;
    std::int32_t m_verbosity = 0;
    ILoggerOut* m_output = nullptr;
    std::unique_ptr<ILoggerOut> m_ownedOutput;
};

}  // namespace ZAV::util
