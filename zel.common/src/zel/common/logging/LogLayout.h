// Interface of the layouts that turn a log event into text.
#pragma once

#include "zel/common/logging/LogEvent.h"

#include <string>

namespace zel::common::logging {

class LogLayout {
public:
    virtual ~LogLayout() = default;

    /// Appends the formatted event to `text`.
    virtual void format(std::string& text, const LogEvent& event) const = 0;
};

}  // namespace zel::common::logging
