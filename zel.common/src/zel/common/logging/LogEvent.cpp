#include "zel/common/logging/LogEvent.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace zel::common::logging {

std::int32_t currentKernelThreadId() noexcept
{
    return static_cast<std::int32_t>(::syscall(SYS_gettid));
}

}  // namespace zel::common::logging
