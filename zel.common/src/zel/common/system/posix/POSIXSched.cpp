/*
 * Translates settings indexes to POSIX policies and back through one table, and a 32-bit mask into
 * a CPU set.
 */
#include "zel/common/system/posix/POSIXSched.h"

namespace zel::common::system::posix {

namespace {
/// POSIX policy of each settings index.
constexpr std::int32_t kPolicies[] = {SCHED_OTHER, SCHED_FIFO, SCHED_RR, SCHED_OTHER};
constexpr std::int32_t kUnsetIndex = 3;
constexpr int kMaskBits = 32;
}  // namespace

std::int32_t policyFromIndex(std::int32_t index)
{
    if (index < 0 || index > kUnsetIndex) {
        return SCHED_OTHER;
    }
    return kPolicies[index];
}

std::int32_t indexFromPolicy(std::uint32_t policy)
{
    // Stops before index 3, which also holds SCHED_OTHER; that policy therefore gives 0.
    for (std::int32_t index = 0; index < kUnsetIndex; ++index) {
        if (static_cast<std::uint32_t>(kPolicies[index]) == policy) {
            return index;
        }
    }
    return kUnsetIndex;
}

void maskToCpuSet(std::uint32_t mask, cpu_set_t& set)
{
    // The mask covers CPUs 0 to 31 only; clearing the set first leaves higher ones out.
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < kMaskBits; ++cpu) {
        if ((mask & (std::uint32_t{1} << cpu)) != 0) {
            CPU_SET(cpu, &set);
        }
    }
}

}  // namespace zel::common::system::posix
