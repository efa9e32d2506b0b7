// Attribute values that hold over stretches of one link, and the value types carried that way.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_EXTENDED_LINKIDATTRIBUTELIST_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_EXTENDED_LINKIDATTRIBUTELIST_H

#include <cstdint>
#include <vector>

#include "zel/common/units/Distance.h"
#include "zel/nav/middleware/interface/types/routing/GlobalLinkId.h"
#include "zel/nav/middleware/interface/types/routing/extended/ValidityRange.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace routing { namespace extended {

/// Lane code of a stretch: lane counts in bits 0 to 3, 4 to 5 and 6 to 7.
struct Lanes {
    std::uint8_t code = 0;
};

/// Elevation kind of a stretch, as the map provider numbers it.
enum ElevationType : std::uint8_t {};

/// Slope samples of a stretch and their offsets along the link.
struct Slope {
    std::vector<std::int16_t> values;
    std::vector<zel::common::units::Distance> offsets;
};

/// One value of type T over a stretch of the link, with the directions it applies to
/// (bit 0 along the link, bit 1 against it).
template <typename T>
struct LinkAttributeEntry {
    ValidityRange<zel::common::units::Distance> range;
    T value;
    std::uint8_t direction = 0;
};

template <typename T>
class LinkIdAttributeList {
public:
    LinkIdAttributeList() = default;
    LinkIdAttributeList(const LinkIdAttributeList&) = default;
    LinkIdAttributeList& operator=(const LinkIdAttributeList&) = default;
    virtual ~LinkIdAttributeList() = default;

    GlobalLinkId linkId;
    std::vector<LinkAttributeEntry<T>> entries;
    zel::common::units::Distance linkLength;
};

}  // namespace extended
}  // namespace routing
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
