/*
 * Formats an event with the current layout and passes the text to the write method of the concrete
 * sink.
 */
#include "zel/common/logging/LogBackEnd.h"

#include "zel/common/system/MutexGuard.h"

namespace zel::common::logging {

void LogBackEnd::log(const LogEvent& event)
{
    // This shared pointer keeps the layout alive even if setLayout replaces it during formatting.
    const std::shared_ptr<const LogLayout> layout = getLayout();
    if (layout) {
        std::string text;
        layout->format(text, event);
        write(text);
    }
}

void LogBackEnd::setLayout(std::shared_ptr<const LogLayout> layout)
{
    system::MutexGuard guard(m_mutex);
    m_layout = std::move(layout);
}

std::shared_ptr<const LogLayout> LogBackEnd::getLayout() const
{
    system::MutexGuard guard(m_mutex);
    return m_layout;
}

bool LogBackEnd::accepts(LogLevel) const noexcept
{
    return true;
}

}  // namespace zel::common::logging
