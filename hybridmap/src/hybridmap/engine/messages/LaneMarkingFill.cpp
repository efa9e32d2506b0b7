#include "hybridmap/engine/messages/LaneMarkingFill.h"

#include "hybridmap/engine/messages/Saturate.h"

#include <array>
#include <optional>

namespace hybridmap::lanemessage {

namespace {

using zel::nav::sdk::positioning::OpticalLaneMarkingData;

/// The qualifier of a physical value.
constexpr std::uint32_t kPhysicalValue = 4;

/// Line kinds of categories 0 to 6.
constexpr std::array<std::uint32_t, 7> kLineKinds = {0, 1, 2, 3, 4, 4, 4};
/// Line classes of categories 0 to 31.
constexpr std::array<std::uint8_t, 32> kLineClasses = {0, 1, 2, 3, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
                                                       6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 255};
constexpr std::uint8_t kClassBeyondTable = 6;

enum LaneBit : std::uint64_t {
    kValue1 = 0x001,
    kValue2 = 0x002,
    kKind = 0x004,
    kValue4 = 0x008,
    kPositionCoarse = 0x010,
    kPositionFine = 0x020,
    kValue6 = 0x040,
    kClass = 0x080,
    kValue8 = 0x100,
};

template <typename T, typename Q>
std::optional<double> physical(const std::optional<T>& value, const std::optional<Q>& qualifier)
{
    if (value.has_value() && qualifier.has_value() && static_cast<std::uint32_t>(*qualifier) == kPhysicalValue) {
        return static_cast<double>(*value);
    }
    return std::nullopt;
}

std::uint16_t signed16(double value) { return static_cast<std::uint16_t>(saturate<std::int16_t>(value)); }
std::uint32_t signed32(double value) { return static_cast<std::uint32_t>(saturate<std::int32_t>(value)); }

}  // namespace

std::uint32_t lineKind(std::uint32_t category)
{
    return category < kLineKinds.size() ? kLineKinds[category] : 0u;
}

std::uint8_t lineClass(std::uint32_t category)
{
    return category < kLineClasses.size() ? kLineClasses[category] : kClassBeyondTable;
}

void fillLaneMarking(OpticalLaneMarkingData& message, const xog::services::lanemarkings::datatypes::DT_lines_struct& l)
{
    std::uint64_t& mask = message.m_SensorCommonData.MsgContentValidInfo;
    if (const auto v = physical(l.value1, l.value1Qualifier)) {
        message.L1 = signed16(*v * 1000.0);
        mask |= kValue1;
    }
    if (const auto v = physical(l.value5, l.value5Qualifier)) {
        message.L2 = signed16(*v * 1000.0);
        mask |= kValue2;
    }
    if (l.category2.has_value()) {
        message.L3 = lineKind(static_cast<std::uint32_t>(*l.category2));
        mask |= kKind;
    }
    if (const auto v = physical(l.value6, l.value6Qualifier)) {
        message.L4 = signed16(*v);
        mask |= kValue4;
    }
    if (const auto v = physical(l.value7, l.value7Qualifier)) {
        message.L5 = signed32(*v * 100000.0);
        mask |= kPositionCoarse;
    }
    if (const auto v = physical(l.value8, l.value8Qualifier)) {
        message.L5 = signed32(*v * 1000000.0);
        mask |= kPositionFine;
    }
    if (l.value9.has_value()) {
        message.L7 = static_cast<std::uint8_t>(*l.value9);
        mask |= kValue6;
    }
    if (l.category3.has_value()) {
        message.L8 = static_cast<std::int8_t>(lineClass(static_cast<std::uint32_t>(*l.category3)));
        mask |= kClass;
    }
    if (const auto v = physical(l.value4, l.value4Qualifier)) {
        message.L9 = signed32(*v * 1000.0);
        mask |= kValue8;
    }
}

}  // namespace hybridmap::lanemessage
