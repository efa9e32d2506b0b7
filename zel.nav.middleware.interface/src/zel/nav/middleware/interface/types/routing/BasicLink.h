// One road link of the map interface: its end nodes, angles, length and attribute values.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_BASICLINK_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_BASICLINK_H

#include <array>
#include <cstdint>

#include "zel/common/units/Angle.h"
#include "zel/common/units/Distance.h"
#include "zel/nav/middleware/interface/types/DomainId.h"
#include "zel/nav/middleware/interface/types/metadata/AreaId.h"
#include "zel/nav/middleware/interface/types/metadata/TimeZoneId.h"
#include "zel/nav/middleware/interface/types/routing/GlobalIntersectionId.h"
#include "zel/nav/middleware/interface/types/routing/GlobalLinkId.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace routing {

class BasicLink {
public:
    /// Bits of the attribute word.
    static constexpr std::uint64_t kTravelStartToEnd = 1U << 0;
    static constexpr std::uint64_t kTravelEndToStart = 1U << 1;
    /// Mask of the road class (0 to 7) in the class byte.
    static constexpr std::uint8_t kRoadClassMask = 0x07;

    BasicLink() = default;
    BasicLink(const BasicLink&) = default;
    BasicLink& operator=(const BasicLink&) = default;
    virtual ~BasicLink() = default;

    /// Road class 0 to 7 from the low three bits of the class byte.
    std::uint8_t getRoadClass() const { return linkClass & kRoadClassMask; }

    GlobalLinkId linkId;
    GlobalIntersectionId startIntersectionId;
    GlobalIntersectionId endIntersectionId;
    DomainId areaDomainId;
    metadata::AreaId areaId;
    DomainId timeZoneDomainId;
    metadata::TimeZoneId timeZoneId;
    zel::common::units::Angle startAngle;
    zel::common::units::Angle endAngle;
    zel::common::units::Distance length;
    std::uint8_t auxByte0 = 0;
    std::uint8_t auxByte1 = 0;
    std::uint8_t auxByte2 = 0;
    std::uint64_t attributeFlags = 0;
    std::int32_t linkTypeCode = 0;
    std::uint8_t linkClass = 0;
    std::uint8_t auxByte3 = 0;
    std::uint16_t auxWord = 0x8000;
    std::array<std::int32_t, 4> auxValues{{34, 57, 47, 17}};
};

}  // namespace routing
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
