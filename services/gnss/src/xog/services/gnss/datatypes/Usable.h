// The GNSS rule for a measured value: the services' rule, used only when it and its value-type
// companion are both present and the companion is PhysicalValue.
#pragma once

#include "xog/services/common/values/Usable.h"
#include "xog/services/gnss/datatypes/GnssEnums.h"

namespace xog::services::gnss::datatypes {

static_assert(static_cast<std::uint32_t>(ValueType::PhysicalValue) == common::kPhysicalValue);

using common::isUsable;

}  // namespace xog::services::gnss::datatypes
