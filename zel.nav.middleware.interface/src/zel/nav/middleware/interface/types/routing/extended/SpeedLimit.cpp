// Decoding and comparison of speed limits.
#include "zel/nav/middleware/interface/types/routing/extended/SpeedLimit.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace routing { namespace extended {

namespace {

using zel::common::units::Speed;

/// Speed stored for unlimited and unknown limits, in cm/s.
constexpr std::int32_t kLargestSpeed = 50000000;
/// Speed of an unknown unit: minus one km/h in cm/s.
constexpr std::int32_t kUnknownUnitSpeed = -28;

std::int32_t centimetresPerSecond(std::uint8_t raw, std::int32_t unit) {
    const std::int32_t value = raw;
    switch (unit) {
    case SpeedLimit::kKilometresPerHour:
        return value == 0 ? 0 : (value * 1000 + 18) / 36;
    case SpeedLimit::kMilesPerHour:
        return value == 0 ? 0 : (value * 11176 + 125) / 250;
    default:
        return kUnknownUnitSpeed;
    }
}

}  // namespace

SpeedLimit::SpeedLimit(std::uint8_t raw, std::int32_t unit, std::unique_ptr<AttributeCondition> condition)
    : m_condition(std::move(condition)), m_speed(0), m_unit(unit) {
    setValue(raw, unit);
}

void SpeedLimit::setValue(std::uint8_t raw, std::int32_t unit) {
    m_unit = unit;
    m_unlimited = raw == kRawUnlimited;
    m_unknown = raw == kRawUnknown;
    m_speed = Speed((m_unlimited || m_unknown) ? kLargestSpeed : centimetresPerSecond(raw, unit));
}

bool SpeedLimit::operator==(const SpeedLimit& other) const {
    if (!(m_speed == other.m_speed) || m_unit != other.m_unit) {
        return false;
    }
    if (!m_condition || !other.m_condition) {
        return !m_condition && !other.m_condition;
    }
    return *m_condition == *other.m_condition;
}

}  // namespace extended
}  // namespace routing
}}}}}  // namespace zel::nav::middleware::interface::types
