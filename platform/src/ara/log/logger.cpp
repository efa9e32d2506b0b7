/*
 * Connects a context to the process-wide core: the core answers whether a level is enabled and
 * receives the finished records under this context's id.
 */
#include "ara/log/logger.h"

#include "ara/log/detail/core.h"

namespace ara::log {

Logger::Logger(std::string contextId, std::string description)
    : m_contextId(std::move(contextId)), m_description(std::move(description))
{
}

LogStream Logger::WithLevel(LogLevel level) const
{
    // Decided once per statement; a threshold changed later does not affect a stream already made.
    return LogStream(IsLogEnabled(level) ? this : nullptr, level);
}

bool Logger::IsLogEnabled(LogLevel level) const noexcept
{
    return detail::Core::instance().enabled(level);
}

void Logger::emit(LogLevel level, const std::string& text, const std::vector<std::string>& arguments) const
{
    detail::Core::instance().write(m_contextId, level, text, arguments);
}

}  // namespace ara::log
