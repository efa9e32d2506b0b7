/*
 * Turns a log event into text by running pattern formatters in list order, all on the same output
 * string. With a selector the list is chosen anew for each event; otherwise it is the one parsed
 * at construction. An empty pattern asks the logging manager for its time-stamp flag, so building
 * such a layout can create the manager.
 */
#include "zel/common/logging/PatternLogLayout.h"

#include "zel/common/logging/LogPatternParser.h"
#include "zel/common/logging/LoggingManager.h"

namespace zel::common::logging {

PatternLogLayout::PatternLogLayout() : PatternLogLayout(std::string(), nullptr) {}

PatternLogLayout::PatternLogLayout(const std::string& pattern, std::shared_ptr<const LogPatternSelector> selector)
    : m_pattern(pattern), m_selector(std::move(selector))
{
    // m_pattern stays empty when the default is used, so getPattern then returns empty text.
    m_formatters = LogPatternParser().parse(m_pattern.empty() ? currentDefaultPattern() : m_pattern);
}

void PatternLogLayout::format(std::string& text, const LogEvent& event) const
{
    auto run = [&](const LogPatternFormatterList& formatters) {
        for (const auto& formatter : formatters) {
            formatter->format(event, text);
        }
    };
    if (m_selector) {
        run(m_selector->select(event));
    } else {
        run(m_formatters);  // immutable after construction: read in place
    }
}

void PatternLogLayout::setOption(const std::string& key, const std::string& value)
{
    if (key == kPatternOption) {
        m_pattern = value;
    }
}

const char* PatternLogLayout::defaultPattern(bool printTimeStamp) noexcept
{
    return printTimeStamp ? kDefaultPatternWithTime : kDefaultPatternWithoutTime;
}

std::string PatternLogLayout::currentDefaultPattern()
{
    return defaultPattern(LoggingManager::getInstance().getPrintTimeStamp());
}

}  // namespace zel::common::logging
