// Optional condition members that restrict when and for whom a link attribute applies.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_EXTENDED_ATTRIBUTECONDITION_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_EXTENDED_ATTRIBUTECONDITION_H

#include <cstdint>
#include <utility>
#include <vector>

#include "zel/nav/middleware/interface/types/routing/extended/ConditionMask.h"
#include "zel/nav/middleware/interface/types/routing/extended/TimeRangeList.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace routing { namespace extended {

/// A record filled by the map provider; each member counts only when its presence flag is set.
class AttributeCondition {
public:
    using KeyValue = std::pair<std::int32_t, std::uint8_t>;

    /// The value of the first pair with that key; 1 when there is none.
    std::uint8_t getValueForKey(std::int32_t key) const;
    /// Appends the key of every pair, in order.
    void getKeys(std::vector<std::int32_t>& keys) const;

    /// Equal when the presence flags, the present members and the final value are equal.
    bool operator==(const AttributeCondition& other) const;
    bool operator!=(const AttributeCondition& other) const { return !(*this == other); }

    std::vector<KeyValue> keyValues;
    TimeRangeList timeRanges;
    std::vector<std::uint8_t> codes;
    std::uint8_t codesQualifier = 1;
    std::uint64_t restrictionSet = 0;
    std::uint32_t restrictionSetExtra = 0;
    std::uint8_t level = 0;
    std::uint64_t levelExtra = 0;
    std::uint8_t rangeFirst = 7;
    std::uint8_t rangeSecond = 1;
    ConditionMask mask;
    std::uint64_t word = 0;

    bool hasKeyValues = false;
    bool hasTimeRanges = false;
    bool hasCodes = false;
    bool hasRestrictionSet = false;
    bool hasLevel = false;
    bool hasRange = false;
    bool hasMask = false;
    bool hasWord = false;

    std::uint8_t trailer = 0;
};

}  // namespace extended
}  // namespace routing
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
