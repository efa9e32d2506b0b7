/*
 * Writes log events to a borrowed stream and counts those the burst filter denies. The next
 * accepted event is preceded by one summary giving that count, and counting then starts again from
 * zero. The stream must outlive the back end.
 */
#include "zel/common/logging/StreamRefLogBackEnd.h"

#include "zel/common/system/Thread.h"
#include "zel/common/system/Clock.h"

#include <cstdlib>
#include <cstring>

namespace zel::common::logging {

namespace {
const char* const kHighLoadPrefix = "Discarded ";
const char* const kHighLoadSuffix = " messages due to high system load.\n";
}  // namespace

StreamRefLogBackEnd::StreamRefLogBackEnd(std::ostream& stream, bool burstFilter)
    : m_stream(stream),
      m_filter(burstFilter, BurstFilter::kDefaultRate, BurstFilter::kDefaultMaxBurst, FilterResult::Accept,
               FilterResult::Deny)
{
}

void StreamRefLogBackEnd::write(const std::string& text)
{
    m_stream << text.c_str();
    // Text without a final newline may stay in the stream's buffer until a later flush.
    if (!text.empty() && text.back() == '\n') {
        m_stream.flush();
    }
}

void StreamRefLogBackEnd::log(const LogEvent& event)
{
    if (m_filter.decide(event) == FilterResult::Deny) {
        ++m_discarded;
        return;
    }
    if (m_discarded != 0) {
        LogEvent summary;
        summary.loggerName = kSummaryLoggerName;
        const char* channel = std::getenv(kChannelVariable);
        // getenv gives null for an unset variable, which a std::string must not be assigned.
        summary.applicationName = channel != nullptr ? channel : "";
        summary.level = LogLevel::Info;
        summary.message = kHighLoadPrefix + std::to_string(m_discarded) + kHighLoadSuffix;
        summary.threadName = system::Thread::getCurrentThread()->getName();
        summary.threadId = currentKernelThreadId();
        system::getSystemTimeValue(summary.time);
        // Calling this class's log instead would filter the summary too and, with m_discarded
        // still nonzero, start another one.
        LogBackEnd::log(summary);
        m_discarded = 0;
    }
    LogBackEnd::log(event);
}

}  // namespace zel::common::logging
