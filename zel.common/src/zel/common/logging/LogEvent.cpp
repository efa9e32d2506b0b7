#include "zel/common/logging/LogEvent.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zel::common::logging {

namespace {
/// The calling thread's kernel id once asked for, 0 before.
thread_local std::int32_t t_kernelThreadId = 0;

/// The child of a fork runs on a new kernel thread: it asks the kernel again.
void forgetKernelThreadId() noexcept
{
    t_kernelThreadId = 0;
}

[[maybe_unused]] const int kForkHandlerRegistered = ::pthread_atfork(nullptr, nullptr, &forgetKernelThreadId);
}  // namespace

std::int32_t currentKernelThreadId() noexcept
{
    // A thread keeps its kernel id for its whole life: ask the kernel once per thread.
    if (t_kernelThreadId == 0) {
        t_kernelThreadId = static_cast<std::int32_t>(::syscall(SYS_gettid));
    }
    return t_kernelThreadId;
}

}  // namespace zel::common::logging
