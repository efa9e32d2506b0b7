// Exception kind for calls made in a wrong state.
#pragma once

#include "zel/common/errors/ExceptionKind.h"

namespace zel::common::errors {

ZEL_DECLARE_EXCEPTION_KIND(IllegalStateException);

}  // namespace zel::common::errors
