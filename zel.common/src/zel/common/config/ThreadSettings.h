// Plain-pointer access to the thread settings of the process-wide ConfigManager.
#pragma once

#include <sched.h>

#include <cstdint>

namespace zel::common::config {

/// -1 when the thread's CPU mask is unset (0); else fills out with its CPUs 0-31 and returns 0.
std::int32_t getThreadCpuAffinity(const char* name, cpu_set_t* out);
/// -1 when not found; else copies the partition, NUL-terminated within length, and returns 0 when
/// it fit (its size < length), else its size + 1.
std::int32_t getThreadPartition(const char* name, const char* mode, char* dest, std::int32_t length);
/// 0 and the priority, or -1.
std::int32_t getThreadPriority(const char* name, std::int32_t* out);
std::int32_t getThreadPriorityForMode(const char* name, const char* mode, std::int32_t* out);
/// 0 and the POSIX policy (empty mode), or -1.
std::int32_t getThreadSchedPolicy(const char* name, std::int32_t* out);

}  // namespace zel::common::config
