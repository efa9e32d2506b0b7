// Chooses, per event, the formatters a pattern layout uses instead of its own.
#pragma once

#include "zel/common/logging/LogPatternFormatter.h"

namespace zel::common::logging {

class LogPatternSelector {
public:
    virtual ~LogPatternSelector() = default;
    virtual LogPatternFormatterList select(const LogEvent& event) const = 0;
};

}  // namespace zel::common::logging
