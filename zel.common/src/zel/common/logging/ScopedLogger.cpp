/*
 * Carries a log statement from its string stream to its writer. open keeps the writer and
 * allocates the stream; emit, run by the destructor, builds the event from the collected text and
 * frees the stream. A non-null stream marks a statement still to be emitted.
 */
#include "zel/common/logging/ScopedLogger.h"

#include "zel/common/logging/LoggingManager.h"
#include "zel/common/system/Clock.h"

#include <cstdio>
#include <sstream>

namespace zel::common::logging {

namespace {
const char kOrphanMarker = '#';
}  // namespace

ScopedLogger::ScopedLogger(ScopedLogger&& other) noexcept
    : m_writer(other.m_writer), m_stream(other.m_stream), m_level(other.m_level)
{
    // Otherwise both destructors would emit the statement and delete the same stream.
    other.m_stream = nullptr;
}

void ScopedLogger::open(const std::shared_ptr<LogWriter>& writer)
{
    m_writer = writer;
    m_stream = new std::ostringstream();
}

void ScopedLogger::emit() noexcept
{
    try {
        if (m_writer) {
            LogEvent event;
            system::getSystemTimeValue(event.time);
            event.applicationName = LoggingManager::getInstance().getApplicationName();
            event.threadId = currentKernelThreadId();
            event.level = m_level;
            event.loggerName = m_writer->getName();
            event.message = static_cast<std::ostringstream*>(m_stream)->str();
            m_writer->write(event);
        } else {
            const std::string text = static_cast<std::ostringstream*>(m_stream)->str();
            std::fputc(kOrphanMarker, stdout);
            std::fwrite(text.data(), 1, text.size(), stdout);
        }
    } catch (...) {
        // a statement never reports a failure; the back ends deal with their own
    }
    // Reached after a caught exception too, so the stream is freed even when the event is lost.
    delete m_stream;
    m_stream = nullptr;
    m_writer.reset();
}

}  // namespace zel::common::logging
