// Exception kind for failed operating-system calls; the message holds the call's error text.
#pragma once

#include "zel/common/errors/ExceptionKind.h"

namespace zel::common::errors {

ZEL_DECLARE_EXCEPTION_KIND(SystemException);

}  // namespace zel::common::errors
