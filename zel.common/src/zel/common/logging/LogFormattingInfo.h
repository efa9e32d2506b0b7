// Width and alignment of one field of a pattern layout ("%-20.30c").
#pragma once

#include <cstdint>
#include <string>

namespace zel::common::logging {

struct LogFormattingInfo {
    static constexpr std::int32_t kNoMaxLength = 2147483647;
    /// Widths written in a pattern stop here, so a configured pattern cannot pad or cut fields to
    /// gigabytes.
    static constexpr std::int32_t kMaxPatternWidth = 4096;

    std::int32_t minLength = 0;  ///< shorter fields are padded with blanks
    std::int32_t maxLength = kNoMaxLength;  ///< longer fields lose characters at their start
    bool leftAlign = false;  ///< pad on the right instead of the left

    /// Applies the widths to the part of `text` from `fieldStart` to its end.
    void format(std::size_t fieldStart, std::string& text) const;
};

}  // namespace zel::common::logging
