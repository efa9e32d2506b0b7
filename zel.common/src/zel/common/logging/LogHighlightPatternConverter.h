// The "%h{...}" conversion: an inner pattern coloured for a terminal by the event's level.
#pragma once

#include "zel/common/logging/LogPatternParser.h"

#include <string>
#include <vector>

namespace zel::common::logging {

class LogHighlightPatternConverter : public LogPatternConverter {
public:
    /// Parses the inner pattern; an empty one means the layout's default pattern.
    explicit LogHighlightPatternConverter(const std::string& innerPattern);
    void format(const LogEvent& event, std::string& text) const override;

private:
    std::vector<std::string> m_levelCodes;
    LogPatternConverterList m_converters;
    LogFormattingInfoList m_formattingInfos;
};

}  // namespace zel::common::logging
