// The state-management stand-in's own platform log context.
#pragma once

#include "ara/log/logger.h"

namespace ara::stm::detail {

ara::log::Logger& stmLog();

}  // namespace ara::stm::detail
