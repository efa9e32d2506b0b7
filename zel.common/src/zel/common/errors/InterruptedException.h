// Exception kind for an interrupted wait.
#pragma once

#include "zel/common/errors/ExceptionKind.h"

namespace zel::common::errors {

ZEL_DECLARE_EXCEPTION_KIND(InterruptedException);

}  // namespace zel::common::errors
