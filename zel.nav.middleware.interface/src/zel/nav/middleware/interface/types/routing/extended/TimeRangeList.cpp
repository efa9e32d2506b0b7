// List operations of a time restriction list: text, selection by type and lookups.
#include "zel/nav/middleware/interface/types/routing/extended/TimeRangeList.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace routing { namespace extended {

// Walks the restrictions in stored order to print them, copy out those of one type, or find the
// first of a type; none of these operations changes the list.
std::string TimeRangeList::toString() const {
    std::string text;
    for (const TimeRangeType& range : m_ranges) {
        text += range.toString();
        text += '\n';
    }
    return text;
}

// The result owns its copies, so it stays usable after this list changes; without a match it is
// empty.
TimeRangeList TimeRangeList::getByType(TimeRangeCode type) const {
    TimeRangeList selected;
    for (const TimeRangeType& range : m_ranges) {
        if (range.getType() == type) {
            selected.push_back(range);
        }
    }
    return selected;
}

bool TimeRangeList::hasType(TimeRangeCode type) const {
    for (const TimeRangeType& range : m_ranges) {
        if (range.getType() == type) {
            return true;
        }
    }
    return false;
}

bool TimeRangeList::hasTimeOfDayOrWeek() const {
    return hasType(TimeRangeCode::TimeRangeOfDay) || hasType(TimeRangeCode::TimeRangeOfWeek) ||
           hasType(TimeRangeCode::DaysOfWeek);
}

const TimeRangeType* TimeRangeList::findDateRangeOfYear() const {
    for (const TimeRangeType& range : m_ranges) {
        if (range.getType() == TimeRangeCode::DateRangeOfYear) {
            // Points into the list's own storage, so a later push_back may invalidate it.
            return &range;
        }
    }
    return nullptr;
}

// Returns a copy, and the all-zero default looks the same as a stored duration of zero, so callers
// that must tell them apart need hasType.
TimeRangeType TimeRangeList::getTimeDuration() const {
    for (const TimeRangeType& range : m_ranges) {
        if (range.getType() == TimeRangeCode::TimeDuration) {
            return range;
        }
    }
    return TimeRangeType(timerange::TimeDuration{}, 0, 0, 0);
}

}  // namespace extended
}  // namespace routing
}}}}}  // namespace zel::nav::middleware::interface::types
