// Key lookups and member-wise equality of an attribute condition.
#include "zel/nav/middleware/interface/types/routing/extended/AttributeCondition.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace routing { namespace extended {

namespace {

// Doubles as a possible stored value, so a caller of getValueForKey cannot tell a missing key from
// one stored with 1.
constexpr std::uint8_t kNoValue = 1;

/// Both presence flags equal and, where set, the members equal.
template <typename Equal>
bool memberEqual(bool present, bool otherPresent, Equal equal) {
    // When both flags are clear the members count as equal and the comparison is not run, so
    // leftover values behind a clear flag have no effect.
    return present == otherPresent && (!present || equal());
}

}  // namespace

// Searches the pairs without looking at hasKeyValues. With pairs (3, 5) and (3, 9), key 3 gives 5.
std::uint8_t AttributeCondition::getValueForKey(std::int32_t key) const {
    for (const KeyValue& pair : keyValues) {
        if (pair.first == key) {
            return pair.second;
        }
    }
    return kNoValue;
}

// The caller's existing entries stay in front, and a key that occurs twice is appended twice.
void AttributeCondition::getKeys(std::vector<std::int32_t>& keys) const {
    for (const KeyValue& pair : keyValues) {
        keys.push_back(pair.first);
    }
}

// Key pairs compare in order, so the same pairs in another sequence are unequal. The trailer has
// no presence flag and is compared whenever the members before it match.
bool AttributeCondition::operator==(const AttributeCondition& o) const {
    return memberEqual(hasKeyValues, o.hasKeyValues, [&] { return keyValues == o.keyValues; }) &&
           memberEqual(hasTimeRanges, o.hasTimeRanges, [&] { return timeRanges == o.timeRanges; }) &&
           memberEqual(hasCodes, o.hasCodes,
                       [&] { return codes == o.codes && codesQualifier == o.codesQualifier; }) &&
           memberEqual(hasRestrictionSet, o.hasRestrictionSet, [&] { return restrictionSet == o.restrictionSet; }) &&
           memberEqual(hasLevel, o.hasLevel, [&] { return level == o.level; }) &&
           memberEqual(hasRange, o.hasRange,
                       [&] { return rangeFirst == o.rangeFirst && rangeSecond == o.rangeSecond; }) &&
           memberEqual(hasMask, o.hasMask, [&] { return mask == o.mask; }) &&
           memberEqual(hasWord, o.hasWord, [&] { return word == o.word; }) && trailer == o.trailer;
}

}  // namespace extended
}  // namespace routing
}}}}}  // namespace zel::nav::middleware::interface::types
