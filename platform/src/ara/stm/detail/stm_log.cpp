#include "ara/stm/detail/stm_log.h"

#include "ara/log/logging.h"

namespace ara::stm::detail {

ara::log::Logger& stmLog()
{
    static ara::log::Logger& logger = ara::log::CreateLogger("ASTM", "State management");
    return logger;
}

}  // namespace ara::stm::detail
