// Local calendar fields of a DateTime and the few DateTime operations the time restrictions need.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_EXTENDED_DETAIL_LOCALTIME_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_EXTENDED_DETAIL_LOCALTIME_H

#include <cstdint>

#include "zel/common/units/DateTime.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace routing { namespace extended { namespace detail {

using zel::common::units::DateTime;
using zel::common::units::Duration;

constexpr std::int64_t kMsPerDay = 86400000;
constexpr std::int64_t kMsPerMinute = 60000;
constexpr std::uint32_t kMinutesPerDay = 1440;
constexpr std::uint32_t kMinutesPerHour = 60;

/// Local year (in full), month 1 to 12, day, hour, minute, second of a time.
struct LocalTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;

    explicit LocalTime(const DateTime& t) { t.getLocalTime(year, month, day, hour, minute, second); }
};

inline DateTime makeLocal(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    DateTime t;
    t.setLocal(year, month, day, hour, minute, second);
    return t;
}

inline std::int64_t milliseconds(const Duration& d) { return d.getCount(); }

/// a - b in milliseconds.
inline std::int64_t differenceMs(const DateTime& a, const DateTime& b) { return milliseconds(a - b); }

inline bool isBefore(const DateTime& a, const DateTime& b) { return differenceMs(a, b) < 0; }

}  // namespace detail
}  // namespace extended
}  // namespace routing
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
