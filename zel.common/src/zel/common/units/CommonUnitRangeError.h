// CommonUnitRangeError: thrown when a unit value lies outside the range of its quantity.
#pragma once

#include "zel/common/errors/ExceptionKind.h"

namespace zel::common::units {

ZEL_DECLARE_EXCEPTION_KIND(CommonUnitRangeError);

}  // namespace zel::common::units
