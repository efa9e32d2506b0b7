// Selects a pattern by the event's application name, with a "default" entry for the others.
#pragma once

#include "zel/common/logging/LogPatternSelector.h"

#include <map>
#include <string>

namespace zel::common::logging {

class ModulePatternSelector : public LogPatternSelector {
public:
    static constexpr const char* kDefaultModule = "default";

    /// Parses the pattern of every module; the module "default" gives the fallback.
    explicit ModulePatternSelector(const std::map<std::string, std::string>& patterns);

    LogPatternFormatterList select(const LogEvent& event) const override;

private:
    std::map<std::string, LogPatternFormatterList> m_modules;
    LogPatternFormatterList m_default;
};

}  // namespace zel::common::logging
