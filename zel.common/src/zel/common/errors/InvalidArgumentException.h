// Exception kind for bad arguments.
#pragma once

#include "zel/common/errors/ExceptionKind.h"

namespace zel::common::errors {

ZEL_DECLARE_EXCEPTION_KIND(InvalidArgumentException);

}  // namespace zel::common::errors
