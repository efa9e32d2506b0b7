// Exception kind for broken invariants.
#pragma once

#include "zel/common/errors/ExceptionKind.h"

namespace zel::common::errors {

ZEL_DECLARE_EXCEPTION_KIND(FatalError);

}  // namespace zel::common::errors
