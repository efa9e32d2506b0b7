// One converter of a parsed pattern together with the width rules of its field.
#pragma once

#include "zel/common/logging/LogFormattingInfo.h"
#include "zel/common/logging/LogPatternConverter.h"

#include <memory>
#include <string>
#include <vector>

namespace zel::common::logging {

class LogPatternFormatter {
public:
    LogPatternFormatter(std::shared_ptr<const LogPatternConverter> converter,
                        std::shared_ptr<const LogFormattingInfo> formattingInfo);
    virtual ~LogPatternFormatter() = default;

    /// Appends the converter's output and applies the field widths to it.
    void format(const LogEvent& event, std::string& text) const;

    std::shared_ptr<const LogPatternConverter> getConverter() const { return m_converter; }
    std::shared_ptr<const LogFormattingInfo> getFormattingInfo() const { return m_formattingInfo; }

private:
    std::shared_ptr<const LogPatternConverter> m_converter;
    std::shared_ptr<const LogFormattingInfo> m_formattingInfo;
};

using LogPatternFormatterList = std::vector<std::shared_ptr<const LogPatternFormatter>>;

}  // namespace zel::common::logging
