/*
 * Runs one converter on a line and then fits just the text it added to the field's widths.
 */
#include "zel/common/logging/LogPatternFormatter.h"

namespace zel::common::logging {

LogPatternFormatter::LogPatternFormatter(std::shared_ptr<const LogPatternConverter> converter,
                                         std::shared_ptr<const LogFormattingInfo> formattingInfo)
    : m_converter(std::move(converter)), m_formattingInfo(std::move(formattingInfo))
{
}

void LogPatternFormatter::format(const LogEvent& event, std::string& text) const
{
    // Taken before the converter runs, since the widths apply from here to the end.
    const std::size_t fieldStart = text.size();
    m_converter->format(event, text);
    m_formattingInfo->format(fieldStart, text);
}

}  // namespace zel::common::logging
