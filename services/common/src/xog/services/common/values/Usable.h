// The rule of a measured value and its value-type companion in the required services' records:
// the value is used only when both are present and the companion is 4, a physical value.
#pragma once

#include <cstdint>
#include <optional>

namespace xog::services::common {

/// The value-type code of a physical measurement.
constexpr std::uint32_t kPhysicalValue = 4;

template <typename T, typename ValueTypeEnum>
bool isUsable(const std::optional<T>& value, const std::optional<ValueTypeEnum>& type)
{
    return value.has_value() && type.has_value() && static_cast<std::uint32_t>(*type) == kPhysicalValue;
}

}  // namespace xog::services::common
