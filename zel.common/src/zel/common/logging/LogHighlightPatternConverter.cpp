/*
 * Builds a whole line from an inner pattern and wraps it in terminal codes picked by the event's
 * level. The constructor parses the pattern into two parallel lists, which format() walks in step.
 */
#include "zel/common/logging/LogHighlightPatternConverter.h"

#include "zel/common/logging/PatternLogLayout.h"

#include <algorithm>

namespace zel::common::logging {

namespace {
const char* const kReset = "\x1b[0m";
const char* const kBoldRed = "\x1b[31;1m";

// Terminal codes put in front of a line, by level value.
const char* const kLevelCodes[kLogLevelCount] = {kReset, "", "", "", "", kBoldRed, kBoldRed, kReset};
const std::size_t kResetCodeIndex = 7;
}  // namespace

LogHighlightPatternConverter::LogHighlightPatternConverter(const std::string& innerPattern)
    : m_levelCodes(std::begin(kLevelCodes), std::end(kLevelCodes))
{
    // The default pattern is fetched once, here; this converter does not follow later changes to
    // it.
    const std::string pattern = innerPattern.empty() ? PatternLogLayout::currentDefaultPattern() : innerPattern;
    LogPatternParser().parseConverters(pattern, m_converters, m_formattingInfos);
}

void LogHighlightPatternConverter::format(const LogEvent& event, std::string& text) const
{
    std::string line;
    const std::size_t count = std::min(m_converters.size(), m_formattingInfos.size());
    for (std::size_t i = 0; i < count; ++i) {
        std::string field;
        m_converters[i]->format(event, field);
        // Each field has its own string, so it starts at 0. Widths are applied before the codes
        // are added, so the codes do not count as characters of an inner field.
        m_formattingInfos[i]->format(0, field);
        line += field;
    }
    // An empty line gets no codes either.
    if (line.empty()) {
        return;
    }
    text += isDefinedLevel(event.level) ? m_levelCodes[levelIndex(event.level)] : m_levelCodes[kResetCodeIndex];
    text += line;
    text += m_levelCodes[kResetCodeIndex];
}

}  // namespace zel::common::logging
