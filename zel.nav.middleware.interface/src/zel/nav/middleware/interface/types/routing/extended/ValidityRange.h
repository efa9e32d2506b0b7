// Stretch of a link, from and to, over which an attribute value holds.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_EXTENDED_VALIDITYRANGE_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_EXTENDED_VALIDITYRANGE_H

#include <cstdint>

#include "zel/common/units/Distance.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace routing { namespace extended {

/// Bounds of a new range: 0 to 0, except for 16-bit positions (0xFFFF to 0, an empty range).
template <typename T>
struct ValidityRangeDefaults {
    static T from() { return T(); }
};
template <>
struct ValidityRangeDefaults<unsigned short> {
    static unsigned short from() { return 0xFFFF; }
};

template <typename T>
class ValidityRange {
public:
    ValidityRange() : from(ValidityRangeDefaults<T>::from()), to() {}
    ValidityRange(const T& rangeFrom, const T& rangeTo) : from(rangeFrom), to(rangeTo) {}
    ValidityRange(const ValidityRange&) = default;
    ValidityRange& operator=(const ValidityRange&) = default;
    virtual ~ValidityRange() = default;

    T from;
    T to;
};

}  // namespace extended
}  // namespace routing
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
