// Exception kind for default bodies of interface operations.
#pragma once

#include "zel/common/errors/ExceptionKind.h"

namespace zel::common::errors {

ZEL_DECLARE_EXCEPTION_KIND(NotImplementedException);

}  // namespace zel::common::errors
