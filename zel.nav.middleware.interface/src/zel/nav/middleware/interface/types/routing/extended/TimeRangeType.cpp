// One time restriction of a map attribute or manoeuvre: construction, typed accessors and text forms.
#include "zel/nav/middleware/interface/types/routing/extended/TimeRangeType.h"
#include "zel/nav/middleware/interface/types/routing/extended/detail/LocalTime.h"

#include <ostream>
#include <sstream>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace routing { namespace extended {

namespace {

using zel::common::logging::LogLevel;

// Stores a restriction as a type code, an inclusive flag and two words whose meaning depends on
// that type: minutes, bit masks, packed dates or packed week fields. The constructors encode their
// arguments into the words, and the typed accessors check the type before decoding them. An
// accessor used on the wrong type logs an error and returns a neutral result or leaves its outputs
// alone. The text functions switch on the same type, so a change of layout has to be made in
// packing, reading and printing together.
const char* const kLoggerName = "zel.nav.middleware.interface.TimeRangeType";

// These messages are logged by requireType when an accessor meets another type.
const char* const kDaysOfWeekRequired = "Type DaysOfWeek is required!";
const char* const kDaysOfMonthRequired = "Type DaysOfMonth is required!";
const char* const kMonthsOfYearRequired = "Type MonthsOfYear is required!";
const char* const kDateRequired = "Type DayOfYear or DateRangeOfYear is required!";
const char* const kWeekdayInMonthRequired = "Type WeekdayInMonth is required!";
const char* const kWeekInMonthRequired = "Type WeekInMonth is required!";
const char* const kCalendarWeekRequired = "Type CalendarWeek is required!";
const char* const kTimeDurationRequired = "Type TimeDuration is required!";

/// Printed names, indexed by type code.
const char* const kCodeNames[] = {
    "TimeRangeOfDay", "TimeRangeOfWeek", "DaysOfWeek",    "DaysOfMonth",
    "DateRangeOfYear", "MonthsOfYear",   "WeekdayInMonth", "WeekInMonth",
    "DayOfYear",      "CalendarWeek",    "TimeDuration",   "INVALID",
};

/// Day names in printing order (Monday first) with their bit (Sunday 0).
struct DayName {
    // Position in the DaysOfWeek mask, which differs from the printing order because Sunday comes
    // first there.
    unsigned bit;
    const char* text;
};
const DayName kDayNames[] = {
    {1, "Mon "}, {2, "Tue "}, {3, "Wed "}, {4, "Thu "}, {5, "Fri "}, {6, "Sat "}, {0, "Sun "},
};

constexpr std::size_t kDaysInWeek = 7;
constexpr std::size_t kDaysInMonth = 31;
constexpr std::size_t kMonthsInYear = 12;
// Year value that, given for both ends, marks a date range repeating each year.
constexpr std::uint16_t kEveryYear = 0xFFFF;

// 22:30 gives 22 x 60 + 30 = 1350.
std::uint32_t minuteOfDay(std::uint8_t hour, std::uint8_t minute) {
    return static_cast<std::uint32_t>(hour) * detail::kMinutesPerHour + minute;
}

}  // namespace

const char* timeRangeCodeName(TimeRangeCode code) {
    const auto index = static_cast<std::int32_t>(code);
    // INVALID still has a name; codes beyond it or below zero would index outside the table and
    // get an empty text.
    if (index < 0 || index > static_cast<std::int32_t>(TimeRangeCode::INVALID)) {
        return "";
    }
    return kCodeNames[index];
}

// The constructors below end up here, directly or through the mask constructor. The words are
// stored as given, without range checks.
TimeRangeType::TimeRangeType(TimeRangeCode type, bool isInclusive, std::uint32_t start,
                             std::uint32_t end)
    : m_type(type), m_isInclusive(isInclusive), m_startTime(start), m_endTime(end),
      m_logger(kLoggerName) {}

// Character i of the mask decides bit i. The mask must hold at least length characters, as a
// terminator does not stop the loop. With marker 'Y', "NYYYYYN" sets bits 1 to 5, so the word is
// 62, Monday to Friday.
TimeRangeType::TimeRangeType(TimeRangeCode type, const char* mask, char marker, std::size_t length)
    : TimeRangeType(type, true, 0, 0) {
    for (std::size_t i = 0; i < length; ++i) {
        const bool set = mask[i] == marker;
        m_startTime.set(i, set);
        // Both words carry the same mask; the accessors read the start word.
        m_endTime.set(i, set);
    }
}

// An end before the start is kept as it is: 22:00 to 06:00 becomes 1320 and 360, which the range
// tests read as running past midnight.
TimeRangeType::TimeRangeType(timerange::TimeRangeOfDay, std::uint8_t startHour, std::uint8_t startMinute,
                             std::uint8_t endHour, std::uint8_t endMinute, bool isInclusive)
    : TimeRangeType(TimeRangeCode::TimeRangeOfDay, isInclusive, minuteOfDay(startHour, startMinute),
                    minuteOfDay(endHour, endMinute)) {}

// Minutes count from Monday 00:00, matching TimeRangeList::getMinuteOfWeek.
TimeRangeType::TimeRangeType(timerange::TimeRangeOfWeek, std::uint16_t startMinuteOfWeek,
                             std::uint16_t endMinuteOfWeek)
    : TimeRangeType(TimeRangeCode::TimeRangeOfWeek, true, startMinuteOfWeek, endMinuteOfWeek) {}

// The first mask character stands for Sunday and the last for Saturday.
TimeRangeType::TimeRangeType(timerange::DaysOfWeek, const char* mask, char marker)
    : TimeRangeType(TimeRangeCode::DaysOfWeek, mask, marker, kDaysInWeek) {}

// The first character stands for day 1, so day d is at bit d - 1.
TimeRangeType::TimeRangeType(timerange::DaysOfMonth, const char* mask, char marker)
    : TimeRangeType(TimeRangeCode::DaysOfMonth, mask, marker, kDaysInMonth) {}

// The first character stands for January, so month m is at bit m - 1.
TimeRangeType::TimeRangeType(timerange::MonthsOfYear, const char* mask, char marker)
    : TimeRangeType(TimeRangeCode::MonthsOfYear, mask, marker, kMonthsInYear) {}

// The years choose the type: the every-year value at both ends gives DateRangeOfYear, compared by
// day and month. If just one end has it, the type is DayOfYear and both years take part in the
// comparison.
TimeRangeType::TimeRangeType(timerange::DateRange, std::uint8_t startDay, std::uint8_t startMonth,
                             std::uint16_t startYear, std::uint8_t endDay, std::uint8_t endMonth,
                             std::uint16_t endYear, bool isInclusive)
    : TimeRangeType((startYear == kEveryYear && endYear == kEveryYear) ? TimeRangeCode::DateRangeOfYear
                                                                       : TimeRangeCode::DayOfYear,
                    isInclusive, packDateWord(startDay, startMonth, startYear),
                    packDateWord(endDay, endMonth, endYear)) {}

// The same word goes into start and end; the getter reads the start word.
TimeRangeType::TimeRangeType(timerange::WeekdayInMonth, std::uint8_t weekday, bool countBackwards,
                             std::uint8_t week)
    : TimeRangeType(TimeRangeCode::WeekdayInMonth, true,
                    packWeekdayInMonthWord(weekday, countBackwards, week),
                    packWeekdayInMonthWord(weekday, countBackwards, week)) {}

// The end word stays 0, unlike in the weekday form above; reading and printing use the start word.
TimeRangeType::TimeRangeType(timerange::WeekInMonth, bool countBackwards, std::uint8_t week)
    : TimeRangeType(TimeRangeCode::WeekInMonth, true, packWeekInMonthWord(countBackwards, week), 0) {}

TimeRangeType::TimeRangeType(timerange::CalendarWeek, std::uint8_t isoWeek)
    : TimeRangeType(TimeRangeCode::CalendarWeek, true, isoWeek, isoWeek) {}

// Reuses the date layout, with counts of days, months and years in place of a date.
TimeRangeType::TimeRangeType(timerange::TimeDuration, std::uint8_t days, std::uint8_t months,
                             std::uint16_t years)
    : TimeRangeType(TimeRangeCode::TimeDuration, true, packDateWord(days, months, years),
                    packDateWord(days, months, years)) {}

// Layout is a in the top byte, b in the next and c in the low 16 bits: 15, 6, 2020 becomes
// 0x0F0607E4. With the day on top, packed words do not sort by date, so comparisons need the day
// keys built during evaluation.
std::uint32_t TimeRangeType::packDateWord(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return (a << 24) | ((b << 16) & 0x00FF0000U) | (c & 0xFFFFU);
}

// One byte per field, with the weekday above the direction and the week: weekday 5, backwards,
// week 0 gives 0x00050100.
std::uint32_t TimeRangeType::packWeekdayInMonthWord(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return ((a & 0xFFU) << 16) | ((b & 0xFFU) << 8) | (c & 0xFFU);
}

// Backwards with week 2 gives 0x0102. The final mask keeps the result within 16 bits.
std::uint32_t TimeRangeType::packWeekInMonthWord(std::uint32_t a, std::uint32_t b) {
    return ((a << 8) | (b & 0xFFU)) & 0xFFFFU;
}

// Reverses packDateWord; the narrowing casts cut off the higher fields.
void TimeRangeType::unpackDateWord(std::uint32_t word, std::uint8_t& a, std::uint8_t& b, std::uint16_t& c) {
    a = static_cast<std::uint8_t>(word >> 24);
    b = static_cast<std::uint8_t>(word >> 16);
    c = static_cast<std::uint16_t>(word);
}

// Gate in front of the typed accessors: a mismatch is logged as an error and reported as false,
// and the caller then skips decoding a word laid out for another type.
bool TimeRangeType::requireType(TimeRangeCode type, const char* message) const {
    if (m_type == type) {
        return true;
    }
    ZEL_LOG(m_logger, LogLevel::Error, message << '\n');
    return false;
}

bool TimeRangeType::requireDate() const {
    // Tested directly, so that a DateRangeOfYear, which is equally acceptable, does not log an
    // error.
    if (m_type == TimeRangeCode::DateRangeOfYear) {
        return true;
    }
    return requireType(TimeRangeCode::DayOfYear, kDateRequired);
}

bool TimeRangeType::isDayOfWeek(std::uint8_t day) const {
    // Expects the Sunday 0 to Saturday 6 numbering that getWeekdayCode produces. The type test
    // comes first, so bits of other layouts are not read as days.
    return requireType(TimeRangeCode::DaysOfWeek, kDaysOfWeekRequired) && m_startTime.test(day);
}

bool TimeRangeType::isDayOfMonth(std::uint8_t day) const {
    if (!requireType(TimeRangeCode::DaysOfMonth, kDaysOfMonthRequired)) {
        return false;
    }
    // The lower bound must be tested before the subtraction, since day 0 would wrap to a huge bit
    // index.
    return day >= 1 && day <= kDaysInMonth && m_startTime.test(day - 1U);
}

bool TimeRangeType::isMonthOfYear(std::uint8_t month) const {
    if (!requireType(TimeRangeCode::MonthsOfYear, kMonthsOfYearRequired)) {
        return false;
    }
    // Same order as for days: month 0 is rejected before the subtraction, and December ends up at
    // bit 11.
    return month >= 1 && month <= kMonthsInYear && m_startTime.test(month - 1U);
}

// On a type mismatch the outputs keep the caller's values, so they should be set beforehand. For a
// yearly range the year comes back as 65535.
void TimeRangeType::getStartDate(std::uint8_t& day, std::uint8_t& month, std::uint16_t& year) const {
    if (requireDate()) {
        unpackDateWord(getStartTime(), day, month, year);
    }
}

void TimeRangeType::getEndDate(std::uint8_t& day, std::uint8_t& month, std::uint16_t& year) const {
    if (requireDate()) {
        unpackDateWord(getEndTime(), day, month, year);
    }
}

void TimeRangeType::getWeekdayInMonth(std::uint8_t& weekday, bool& countBackwards, std::uint8_t& week) const {
    if (requireType(TimeRangeCode::WeekdayInMonth, kWeekdayInMonthRequired)) {
        const std::uint32_t word = getStartTime();
        weekday = static_cast<std::uint8_t>(word >> 16);
        // Any non-zero byte counts as backwards.
        countBackwards = ((word >> 8) & 0xFFU) != 0;
        week = static_cast<std::uint8_t>(word);
    }
}

bool TimeRangeType::isWeekdayInMonth(std::uint8_t weekday, std::uint8_t week, bool countBackwards) const {
    std::uint8_t storedWeekday = 0;
    bool storedBackwards = false;
    std::uint8_t storedWeek = 0;
    // Checked here as well as in the getter: on a mismatch the zero defaults would stay in place
    // and could equal the arguments, giving a false match.
    if (!requireType(TimeRangeCode::WeekdayInMonth, kWeekdayInMonthRequired)) {
        return false;
    }
    getWeekdayInMonth(storedWeekday, storedBackwards, storedWeek);
    // The direction is part of the identity: occurrence 0 from the front is the first such
    // weekday, from the back the last.
    return week == storedWeek && countBackwards == storedBackwards && weekday == storedWeekday;
}

void TimeRangeType::getWeekInMonth(bool& countBackwards, std::uint8_t& week) const {
    if (requireType(TimeRangeCode::WeekInMonth, kWeekInMonthRequired)) {
        const std::uint32_t word = getStartTime();
        countBackwards = ((word >> 8) & 0xFFU) != 0;
        week = static_cast<std::uint8_t>(word);
    }
}

bool TimeRangeType::isWeekInMonth(std::uint8_t week, bool countBackwards) const {
    bool storedBackwards = false;
    std::uint8_t storedWeek = 0;
    // Rejects other types before the comparison, because week 0 counted forwards would equal the
    // untouched defaults.
    if (!requireType(TimeRangeCode::WeekInMonth, kWeekInMonthRequired)) {
        return false;
    }
    getWeekInMonth(storedBackwards, storedWeek);
    return week == storedWeek && countBackwards == storedBackwards;
}

std::uint8_t TimeRangeType::getCalendarWeek() const {
    if (!requireType(TimeRangeCode::CalendarWeek, kCalendarWeekRequired)) {
        // 0 lies outside the calendar weeks 1 to 53, so it cannot match a week from
        // TimeRangeList::getCalendarWeek.
        return 0;
    }
    return static_cast<std::uint8_t>(getStartTime());
}

// Leaves the outputs unchanged for another type, like the date getters.
void TimeRangeType::getTimeDuration(std::uint8_t& days, std::uint8_t& months, std::uint16_t& years) const {
    if (requireType(TimeRangeCode::TimeDuration, kTimeDurationRequired)) {
        unpackDateWord(getStartTime(), days, months, years);
    }
}

// Searches from Sunday, so a mask of Saturday and Sunday gives 0. An empty mask or another type
// gives 7, one past the last day, without logging.
std::uint8_t TimeRangeType::getFirstDayOfWeek() const {
    if (m_type == TimeRangeCode::DaysOfWeek) {
        for (std::uint8_t day = 0; day < kDaysInWeek; ++day) {
            if (m_startTime.test(day)) {
                return day;
            }
        }
    }
    return kDaysInWeek;
}

int TimeRangeType::getFirstDayOfMonth() const {
    if (m_type == TimeRangeCode::DaysOfMonth) {
        for (std::size_t bit = 0; bit < kDaysInMonth; ++bit) {
            if (m_startTime.test(bit)) {
                // Bits start at 0 and days at 1. If no bit is set or the type differs, the result
                // is -1.
                return static_cast<int>(bit) + 1;
            }
        }
    }
    return -1;
}

bool TimeRangeType::operator==(const TimeRangeType& other) const {
    // The type has to take part, as equal words mean different things under different types. The
    // logger is left out.
    return m_type == other.m_type && m_startTime == other.m_startTime && m_endTime == other.m_endTime &&
           m_isInclusive == other.m_isInclusive;
}

// Prints the stored words undecoded, while toString interprets them by type.
std::ostream& operator<<(std::ostream& os, const TimeRangeType& range) {
    os << "Type: " << timeRangeCodeName(range.m_type) << "\nisInclusive: "
       << (range.m_isInclusive ? "true" : "false") << "\nm_startTime: " << range.m_startTime
       << "\nm_endTime:   " << range.m_endTime;
    return os;
}

std::string TimeRangeType::toString() const {
    std::ostringstream os;
    const std::uint32_t start = getStartTime();
    const std::uint32_t end = getEndTime();
    switch (m_type) {
    case TimeRangeCode::TimeRangeOfDay:
        // Numbers are not padded, so minute 485 prints as 8:5.
        os << "From " << start / detail::kMinutesPerHour << ":" << start % detail::kMinutesPerHour << " hour to "
           << end / detail::kMinutesPerHour << ":" << end % detail::kMinutesPerHour << " hour";
        break;
    case TimeRangeCode::TimeRangeOfWeek:
        os << "Week: from " << start << " min to " << end << " min";
        break;
    case TimeRangeCode::DaysOfWeek:
        os << "Days of week: ";
        // Follows the name table, so Sunday comes last although its bit is first; each name brings
        // its own trailing space.
        for (const DayName& name : kDayNames) {
            if (m_startTime.test(name.bit)) {
                os << name.text;
            }
        }
        break;
    case TimeRangeCode::DaysOfMonth:
        os << "Days of month: ";
        for (std::size_t bit = 0; bit < kDaysInMonth; ++bit) {
            if (m_startTime.test(bit)) {
                // Adds 1 to turn the bit position back into the day number.
                os << bit + 1 << " ";
            }
        }
        break;
    case TimeRangeCode::MonthsOfYear:
        os << "Months of year: ";
        for (std::size_t bit = 0; bit < kMonthsInYear; ++bit) {
            if (m_startTime.test(bit)) {
                os << bit + 1 << " ";
            }
        }
        break;
    case TimeRangeCode::DateRangeOfYear:
    case TimeRangeCode::DayOfYear: {
        std::uint8_t startDay = 0, startMonth = 0, endDay = 0, endMonth = 0;
        std::uint16_t startYear = 0, endYear = 0;
        unpackDateWord(start, startDay, startMonth, startYear);
        unpackDateWord(end, endDay, endMonth, endYear);
        // A yearly range has the every-year value in its year fields, so the year is printed for
        // DayOfYear alone.
        const bool withYear = m_type == TimeRangeCode::DayOfYear;
        // The conversion to unsigned makes the stream print numbers; a std::uint8_t would come out
        // as a character.
        os << "From " << unsigned{startDay} << "." << unsigned{startMonth};
        if (withYear) {
            os << "." << startYear;
        }
        os << " to " << unsigned{endDay} << "." << unsigned{endMonth};
        if (withYear) {
            os << "." << endYear;
        }
        break;
    }
    case TimeRangeCode::WeekdayInMonth:
        // The weekday is printed as its stored number, not as a name.
        os << "WeekdayInMonth: " << "Weekday: " << ((start >> 16) & 0xFFU) << ", Week: " << (start & 0xFFU)
           << ", count backwards: " << (((start >> 8) & 0xFFU) != 0 ? "yes" : "no");
        break;
    case TimeRangeCode::WeekInMonth:
        os << "WeekInMonth: " << "Week: " << (start & 0xFFU)
           << ", count backwards: " << (((start >> 8) & 0xFFU) != 0 ? "yes" : "no");
        break;
    case TimeRangeCode::CalendarWeek:
        os << "CalendarWeek: " << (start & 0xFFU);
        break;
    case TimeRangeCode::TimeDuration: {
        std::uint8_t days = 0, months = 0;
        std::uint16_t years = 0;
        // The type is already known in this case, so the getter's check passes and the values are
        // filled.
        getTimeDuration(days, months, years);
        os << "TimeDuration: " << unsigned{days} << " days, " << unsigned{months} << " months, " << years
           << " years";
        break;
    }
    default:
        // Reached for INVALID and for codes outside the enum; the number is printed because there
        // may be no name for it.
        os << "Unknown format: " << static_cast<std::int32_t>(m_type);
        break;
    }
    return os.str();
}

}  // namespace extended
}  // namespace routing
}}}}}  // namespace zel::nav::middleware::interface::types
