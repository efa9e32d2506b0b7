// Scheduling-policy indexes of the thread settings and CPU masks as POSIX CPU sets.
#pragma once

#include <sched.h>

#include <cstdint>

namespace zel::common::system::posix {

/// Index 0 SCHED_OTHER, 1 SCHED_FIFO, 2 SCHED_RR, 3 (unset) SCHED_OTHER; others SCHED_OTHER.
std::int32_t policyFromIndex(std::int32_t index);
/// 0, 1, 2 for SCHED_OTHER, SCHED_FIFO, SCHED_RR; 3 for anything else.
std::int32_t indexFromPolicy(std::uint32_t policy);
/// Clears set, then adds CPU i for every set bit i of 0-31.
void maskToCpuSet(std::uint32_t mask, cpu_set_t& set);

}  // namespace zel::common::system::posix
