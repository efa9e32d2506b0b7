/*
 * Does carry and borrow arithmetic on pairs of seconds and microseconds, orders them, and breaks
 * them down into calendar fields. The operators make at most one carry or borrow, so operands must
 * be normalised for the result to be so too. A negative value keeps its microseconds positive and
 * puts the sign in the seconds.
 */
#include "zel/common/system/TimeValue.h"

#include "zel/common/system/TmYear.h"

#include <ctime>
#include <tuple>

#include "zel/common/system/Clock.h"
#include "zel/common/system/DateTimeValue.h"

namespace zel::common::system {

namespace {
constexpr std::int64_t kMicrosPerSecond = 1000000;
constexpr std::uint32_t kMaxMicros = 999999;

using BreakDown = std::tm* (*)(const std::time_t*, std::tm*);

DateTimeValue breakDown(const TimeValue& value, BreakDown convert, std::uint8_t utc)
{
    const std::time_t seconds = static_cast<std::time_t>(value.seconds);
    std::tm tm{};
    convert(&seconds, &tm);
    DateTimeValue out;
    out.year = static_cast<std::uint16_t>(std::int64_t{tm.tm_year} + kTmYearBase);  // any year the structure holds
    // tm_mon counts from 0, so January's 0 becomes 1; the weekday stays as it is, with 0 for
    // Sunday.
    out.month = static_cast<std::uint8_t>(tm.tm_mon + 1);
    out.weekday = static_cast<std::uint8_t>(tm.tm_wday);
    out.day = static_cast<std::uint8_t>(tm.tm_mday);
    out.hour = static_cast<std::uint8_t>(tm.tm_hour);
    out.minute = static_cast<std::uint8_t>(tm.tm_min);
    out.second = static_cast<std::uint8_t>(tm.tm_sec);
    out.microseconds = value.microseconds;
    out.utc = utc;
    return out;
}

auto key(const TimeValue& v)
{
    // Tuples compare seconds first and microseconds only on a tie, which orders by time only while
    // both values are normalised.
    return std::make_tuple(v.seconds, v.microseconds);
}
}  // namespace

TimeValue TimeValue::operator-(const TimeValue& other) const
{
    TimeValue result(seconds - other.seconds, 0);
    std::int64_t us = static_cast<std::int64_t>(microseconds) - static_cast<std::int64_t>(other.microseconds);
    // 1.0 s minus 1.5 s gives 0 s and -500000 us; the borrow makes it -1 s and 500000 us, which is
    // -0.5 s.
    if (us < 0) {
        us += kMicrosPerSecond;
        --result.seconds;
    }
    result.microseconds = static_cast<std::uint32_t>(us);
    return result;
}

TimeValue TimeValue::operator+(const TimeValue& other) const
{
    TimeValue result(seconds + other.seconds, microseconds + other.microseconds);
    // Two normalised parts sum to at most 1999998, so one subtraction is enough.
    if (result.microseconds > kMaxMicros) {
        result.microseconds -= static_cast<std::uint32_t>(kMicrosPerSecond);
        ++result.seconds;
    }
    return result;
}

TimeValue TimeValue::operator+(std::uint64_t milliseconds) const
{
    TimeValue result(*this);
    result += milliseconds;
    return result;
}

TimeValue& TimeValue::operator+=(std::uint64_t milliseconds)
{
    seconds += static_cast<std::int64_t>(milliseconds / 1000);
    // 2750 ms add 2 s above and 750000 us here.
    microseconds += static_cast<std::uint32_t>((milliseconds % 1000) * 1000);
    if (microseconds > kMaxMicros) {
        ++seconds;
        microseconds %= static_cast<std::uint32_t>(kMicrosPerSecond);
    }
    return *this;
}

std::int64_t TimeValue::toMilliseconds() const
{
    // -1 s and 500000 us give -1000 + 500 = -500 ms.
    return seconds * 1000 + microseconds / 1000;
}

TimeValue TimeValue::elapsed() const
{
    TimeValue now;
    getSystemTimeValue(now);
    // Negative when this value lies ahead of the system clock, for instance after the clock was
    // set back.
    return now - *this;
}

std::int64_t TimeValue::elapsedMs() const
{
    return elapsed().toMilliseconds();
}

DateTimeValue TimeValue::toLocalTime() const
{
    return breakDown(*this, &localtime_r, 0);
}

DateTimeValue TimeValue::toUtcTime() const
{
    return breakDown(*this, &gmtime_r, 1);
}

// Seconds compare as signed values, so a negative difference orders before zero.
bool operator==(const TimeValue& a, const TimeValue& b) { return key(a) == key(b); }
bool operator!=(const TimeValue& a, const TimeValue& b) { return key(a) != key(b); }
bool operator<(const TimeValue& a, const TimeValue& b) { return key(a) < key(b); }
bool operator>(const TimeValue& a, const TimeValue& b) { return key(a) > key(b); }
bool operator<=(const TimeValue& a, const TimeValue& b) { return key(a) <= key(b); }
bool operator>=(const TimeValue& a, const TimeValue& b) { return key(a) >= key(b); }

}  // namespace zel::common::system
