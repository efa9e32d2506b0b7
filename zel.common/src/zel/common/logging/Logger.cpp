/*
 * Gives code a light handle that forwards to a shared LogWriter. Text statements go through a
 * ScopedLogger and its stream, while binary data is packed into an event and written directly.
 */
#include "zel/common/logging/Logger.h"

#include "zel/common/logging/LoggingManager.h"
#include "zel/common/system/Clock.h"

namespace zel::common::logging {

namespace {
const char* const kEntryTail = " - entry";
const char* const kExitTail = " - exit";
const char* const kCatchingText = " - catching ";
}  // namespace

Logger::Logger(const std::string& name) : m_writer(LoggingManager::getInstance().getLogger(name).m_writer) {}

Logger::Logger(std::shared_ptr<LogWriter> writer) : m_writer(std::move(writer)) {}

// No level is tested here; LogWriter::write skips the back ends whose level the event does not
// reach.
void Logger::logEvent(const LogEvent& event) const
{
    m_writer->write(event);
}

void Logger::fixedStatement(LogLevel level, const char* text, const char* tail) const
{
    ScopedLogger statement = log(level);
    if (std::ostream* out = statement.getStream()) {
        *out << text << tail << std::endl;
    }
}

void Logger::entry(const char* text) const
{
    // The threshold is one atomic read, so a disabled trace does not even create a statement.
    if (getLevel() < LogLevel::Debug) {
        fixedStatement(LogLevel::Trace, text, kEntryTail);
    }
}

void Logger::exit(const char* text) const
{
    if (getLevel() < LogLevel::Debug) {
        fixedStatement(LogLevel::Trace, text, kExitTail);
    }
}

void Logger::catching(const char* text, const std::exception& exception) const
{
    if (getLevel() < LogLevel::Info) {
        ScopedLogger statement = log(LogLevel::Debug);
        if (std::ostream* out = statement.getStream()) {
            *out << text << kCatchingText << exception.what() << std::endl;
        }
    }
}

// The event is filled by hand because the message must keep each byte: assign takes an explicit
// size, so zero bytes in the data do not end it. The level is checked before anything is copied.
void Logger::logBinary(LogLevel level, const void* data, std::size_t size) const
{
    if (!m_writer || !m_writer->isEnabledFor(level)) {
        return;
    }
    LogEvent event;
    event.loggerName = m_writer->getName();
    event.applicationName = LoggingManager::getInstance().getApplicationName();
    event.level = level;
    event.message.assign(static_cast<const char*>(data), size);
    system::getSystemTimeValue(event.time);
    event.threadId = currentKernelThreadId();
    event.messageKind = MessageKind::Binary;
    m_writer->write(event);
}

Logger getLogger(const std::string& name)
{
    return LoggingManager::getInstance().getLogger(name);
}

}  // namespace zel::common::logging
