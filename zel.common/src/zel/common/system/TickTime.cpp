#include "zel/common/system/TickTime.h"

#include "timeutils/timeutils.h"

namespace zel::common::system {

std::uint32_t getCurrentTimeMs()
{
    return timeutils::getInstance()->refreshLastTimeMs();
}

}  // namespace zel::common::system
