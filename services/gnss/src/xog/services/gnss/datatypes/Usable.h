// The GNSS rule for a measured value: used only when it and its value-type companion are both
// present and the companion is PhysicalValue.
#pragma once

#include "xog/services/gnss/datatypes/GnssEnums.h"
#include "zu/com/optional.h"

namespace xog::services::gnss::datatypes {

template <typename T>
bool isUsable(const zu::com::optional<T>& value, const zu::com::optional<ValueType>& type)
{
    return value.has_value() && type.has_value() && *type == ValueType::PhysicalValue;
}

}  // namespace xog::services::gnss::datatypes
