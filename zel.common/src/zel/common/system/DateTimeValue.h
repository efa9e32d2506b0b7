// Broken-down calendar time (UTC or local) and its conversion back to a TimeValue.
#pragma once

#include <cstdint>

#include "zel/common/system/TimeValue.h"

namespace zel::common::system {

struct DateTimeValue {
    std::uint16_t year = 0;          ///< e.g. 2024
    std::uint8_t month = 0;          ///< 1-12
    std::uint8_t weekday = 0;        ///< 0 = Sunday to 6
    std::uint8_t day = 0;            ///< day of month 1-31
    std::uint8_t hour = 0;           ///< 0-23
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    std::uint32_t microseconds = 0;
    std::uint8_t utc = 0;            ///< 1: the fields are UTC, 0: local time

    /// Seconds from the UTC inverse when utc is set, else from mktime; microseconds copied.
    TimeValue toTimeValue() const;
};

bool operator==(const DateTimeValue& a, const DateTimeValue& b);
bool operator!=(const DateTimeValue& a, const DateTimeValue& b);
bool operator<(const DateTimeValue& a, const DateTimeValue& b);
bool operator>(const DateTimeValue& a, const DateTimeValue& b);
bool operator<=(const DateTimeValue& a, const DateTimeValue& b);
bool operator>=(const DateTimeValue& a, const DateTimeValue& b);

/// The current real time broken down in UTC.
void getUtcDateTime(DateTimeValue& out);
/// The current real time broken down in local time.
void getLocalDateTime(DateTimeValue& out);

}  // namespace zel::common::system
