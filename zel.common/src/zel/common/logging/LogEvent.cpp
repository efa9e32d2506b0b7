#include "zel/common/logging/LogEvent.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace zel::common::logging {

std::int32_t currentKernelThreadId() noexcept
{
    // A thread keeps its kernel id for its whole life: ask the kernel once per thread.
    thread_local const auto id = static_cast<std::int32_t>(::syscall(SYS_gettid));
    return id;
}

}  // namespace zel::common::logging
