// DateTime: a point in time in whole seconds since the epoch, with local-calendar operations.
#pragma once

#include <cstdint>
#include <ctime>
#include <iosfwd>
#include <string>

#include "zel/common/units/Duration.h"

namespace zel::common::units {

// Day of week numbers, Monday first.
enum eDayOfWeek : std::int32_t {
    eMonday = 0,
    eTuesday = 1,
    eWednesday = 2,
    eThursday = 3,
    eFriday = 4,
    eSaturday = 5,
    eSunday = 6,
};

class DateTime {
public:
    // 1970-01-01 00:00:00 UTC.
    DateTime() = default;
    DateTime(const DateTime&) = default;
    DateTime& operator=(const DateTime&) = default;
    virtual ~DateTime() = default;

    static DateTime now();

    // The local day of week; Sunday when the local time cannot be computed.
    eDayOfWeek getDayOfWeek() const;

    // Takes the local calendar fields (month 1 to 12, daylight saving decided by the system);
    // out-of-range fields are normalised. Returns the stored seconds, -1 when they cannot be
    // computed.
    std::time_t setLocal(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                         std::int32_t minute, std::int32_t second);
    // The same with the fields taken as UTC.
    std::time_t setUtc(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                       std::int32_t minute, std::int32_t second);

    // The local calendar fields (month 1 to 12); left unchanged when they cannot be computed.
    void getLocalTime(std::int32_t& year, std::int32_t& month, std::int32_t& day,
                      std::int32_t& hour, std::int32_t& minute, std::int32_t& second) const;

    // Whole seconds of the duration (truncated toward zero) are added or subtracted.
    DateTime operator+(const Duration& duration) const;
    DateTime& operator+=(const Duration& duration);
    DateTime operator-(const Duration& duration) const;
    DateTime& operator-=(const Duration& duration);
    // The difference in milliseconds.
    Duration operator-(const DateTime& other) const;

    // "Tu 05.03.2024 07:08:09" in local time.
    std::string toString() const;

    friend std::ostream& operator<<(std::ostream& out, const DateTime& time);

private:
    bool toLocal(std::tm& fields) const;

    std::time_t m_Time = 0;
};

// "Mo", "Tu", "We", "Thu", "Fri", "Sa", "Su"; any other number prints "<" number ">".
std::ostream& operator<<(std::ostream& out, eDayOfWeek day);

// The local day of week, then "DD.MM.YYYY hh:mm:ss"; the stream keeps '0' as its fill
// character. A time without a local calendar form prints "<" seconds ">".
std::ostream& operator<<(std::ostream& out, const DateTime& time);

}  // namespace zel::common::units
