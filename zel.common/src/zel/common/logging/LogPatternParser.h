// Scanner of conversion patterns such as "%d{HH:mm:ss.SSS}\t%7p{[%]}\t[%a{%.}%c]\t%m".
#pragma once

#include "zel/common/logging/LogPatternFormatter.h"

#include <memory>
#include <string>
#include <vector>

namespace zel::common::logging {

using LogPatternConverterList = std::vector<std::shared_ptr<const LogPatternConverter>>;
using LogFormattingInfoList = std::vector<std::shared_ptr<const LogFormattingInfo>>;

class LogPatternParser {
public:
    /// The formatters of a pattern, in order; an empty pattern gives none.
    LogPatternFormatterList parse(const std::string& pattern) const;

    /// Scans a pattern and appends its converters and their formatting infos to the two lists.
    void parseConverters(const std::string& pattern, LogPatternConverterList& converters,
                         LogFormattingInfoList& formattingInfos) const;

    /// Reads the brace options that follow a conversion character at `position`; returns the
    /// position after them.
    std::size_t extractOptions(const std::string& pattern, std::size_t position,
                               std::vector<std::string>& options) const;
};

}  // namespace zel::common::logging
