/*
 * Keeps the prefix and suffix of a converter and puts them around a finished field.
 */
#include "zel/common/logging/LogPatternConverter.h"

namespace zel::common::logging {

void LogPatternConverter::setOption(const std::string& option)
{
    m_prefix.clear();
    m_suffix.clear();
    if (option.empty()) {
        return;
    }
    // Without a '%' the whole option becomes the prefix and the suffix stays empty.
    const std::size_t percent = option.find('%');
    m_prefix = option.substr(0, percent);
    if (percent != std::string::npos) {
        m_suffix = option.substr(percent + 1);
    }
}

void LogPatternConverter::decorate(std::string& text) const
{
    text.insert(0, m_prefix);
    // With the suffix "]", "text\n" becomes "text]\n", so the suffix stays on the line it closes.
    const std::size_t lineFeed = text.rfind('\n');
    if (lineFeed == std::string::npos) {
        text += m_suffix;
    } else {
        text.insert(lineFeed, m_suffix);
    }
}

}  // namespace zel::common::logging
