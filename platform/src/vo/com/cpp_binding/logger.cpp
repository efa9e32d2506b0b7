/*
 * Ties the binding's traces to one platform log context, made on the first call of a
 * function-local static, whose initialisation the language makes thread-safe.
 */
#include "vo/com/cpp_binding/logger.h"

#include "ara/log/logging.h"

namespace vo::com::cpp_binding {

Logger::Logger() : m_context(ara::log::CreateLogger(kContextId, kContextDescription)) {}

bool Logger::is_enabled(ara::log::LogLevel level) const noexcept { return m_context.IsLogEnabled(level); }

void Logger::write(ara::log::LogLevel level, const std::string& text) const
{
    m_context.WithLevel(level) << text;
}

Logger& logger()
{
    static Logger instance;
    return instance;
}

}  // namespace vo::com::cpp_binding
