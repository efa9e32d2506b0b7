/*
 * Parses each module's pattern once, at construction, so that choosing the formatters for an event
 * takes only a map lookup.
 */
#include "zel/common/logging/ModulePatternSelector.h"

#include "zel/common/logging/LogPatternParser.h"

namespace zel::common::logging {

ModulePatternSelector::ModulePatternSelector(const std::map<std::string, std::string>& patterns)
{
    const LogPatternParser parser;
    for (const auto& [module, pattern] : patterns) {
        if (module == kDefaultModule) {
            m_default = parser.parse(pattern);
        } else {
            m_modules[module] = parser.parse(pattern);
        }
    }
}

LogPatternFormatterList ModulePatternSelector::select(const LogEvent& event) const
{
    const auto found = m_modules.find(event.applicationName);
    // Without a "default" entry in the patterns, an unlisted application gets m_default as it was
    // default-constructed.
    return found != m_modules.end() ? found->second : m_default;
}

}  // namespace zel::common::logging
