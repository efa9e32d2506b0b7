/*
 * Fits the field at the end of a line to its widths without touching the text before it.
 */
#include "zel/common/logging/LogFormattingInfo.h"

namespace zel::common::logging {

void LogFormattingInfo::format(std::size_t fieldStart, std::string& text) const
{
    const auto length = static_cast<std::uint32_t>(text.size() - fieldStart);
    const auto maxLen = static_cast<std::uint32_t>(maxLength);
    const auto minLen = static_cast<std::uint32_t>(minLength);
    // With a maximum of 3, "abcdef" loses its first 3 characters and becomes "def". The cut comes
    // first, so a field over the maximum is never padded.
    if (maxLen < length) {
        text.erase(fieldStart, length - maxLen);
    } else if (length < minLen) {
        if (leftAlign) {
            text.append(minLen - length, ' ');
        } else {
            text.insert(fieldStart, minLen - length, ' ');
        }
    }
}

}  // namespace zel::common::logging
