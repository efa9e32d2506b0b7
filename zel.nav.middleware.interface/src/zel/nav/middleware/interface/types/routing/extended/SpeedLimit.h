// Speed-limit attribute of a link: the speed decoded from the raw map byte, its unit and its condition.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_EXTENDED_SPEEDLIMIT_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_EXTENDED_SPEEDLIMIT_H

#include <cstdint>
#include <memory>

#include "zel/common/units/Speed.h"
#include "zel/nav/middleware/interface/types/routing/extended/AttributeCondition.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace routing { namespace extended {

class SpeedLimit {
public:
    /// Units of the raw speed byte.
    static constexpr std::int32_t kKilometresPerHour = 0;
    static constexpr std::int32_t kMilesPerHour = 1;
    /// Raw bytes with a meaning of their own.
    static constexpr std::uint8_t kRawUnlimited = 254;
    static constexpr std::uint8_t kRawUnknown = 255;

    /// Takes the condition (possibly empty) into shared ownership and decodes the raw byte.
    SpeedLimit(std::uint8_t raw, std::int32_t unit, std::unique_ptr<AttributeCondition> condition = nullptr);

    /// Stores the unit and the speed of the raw byte; 254 is unlimited and 255 unknown, both at the
    /// largest speed; any other byte clears both flags.
    void setValue(std::uint8_t raw, std::int32_t unit);

    const std::shared_ptr<AttributeCondition>& getCondition() const { return m_condition; }
    const zel::common::units::Speed& getSpeed() const { return m_speed; }
    std::int32_t getUnit() const { return m_unit; }
    bool isUnlimited() const { return m_unlimited; }
    bool isUnknown() const { return m_unknown; }

    /// Equal speeds, units and conditions (both empty, or both present and equal).
    bool operator==(const SpeedLimit& other) const;
    bool operator!=(const SpeedLimit& other) const { return !(*this == other); }

    // Further values carried for the map users.
    std::uint8_t category = 3;
    std::uint8_t auxByte = 0;
    std::uint16_t auxValue0 = 0;
    std::uint16_t auxValue1 = 0;
    std::uint64_t auxWord0 = 0;
    std::uint64_t auxWord1 = 0;

private:
    std::shared_ptr<AttributeCondition> m_condition;
    zel::common::units::Speed m_speed;
    std::int32_t m_unit;
    bool m_unlimited = false;
    bool m_unknown = false;
};

}  // namespace extended
}  // namespace routing
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
