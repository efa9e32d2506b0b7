// Exception kind for missing objects.
#pragma once

#include "zel/common/errors/ExceptionKind.h"

namespace zel::common::errors {

ZEL_DECLARE_EXCEPTION_KIND(NullPointerException);

}  // namespace zel::common::errors
