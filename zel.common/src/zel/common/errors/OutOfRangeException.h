// Exception kind for indexes and values outside their range.
#pragma once

#include "zel/common/errors/ExceptionKind.h"

namespace zel::common::errors {

ZEL_DECLARE_EXCEPTION_KIND(OutOfRangeException);

}  // namespace zel::common::errors
