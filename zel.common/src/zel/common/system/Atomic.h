// 32-bit atomic counters: plain reads and writes, and the add used by reference counts.
#pragma once

#include <atomic>
#include <cstdint>

namespace zel::common::system {

/// A signed 32-bit counter shared between threads.
using AtomicCounter = std::atomic<std::int32_t>;

/// Reads the counter (one aligned 32-bit access, no ordering).
inline std::int32_t atomicGet(const AtomicCounter& counter) noexcept
{
    return counter.load(std::memory_order_relaxed);
}

/// Writes the counter (one aligned 32-bit access, no ordering).
inline void atomicSet(AtomicCounter& counter, std::int32_t value) noexcept
{
    counter.store(value, std::memory_order_relaxed);
}

/// Adds delta and returns the value before the addition; acquire-release, so the release of the
/// last reference (result 1) sees every earlier write to the counted object.
inline std::int32_t atomicAdd(AtomicCounter& counter, std::int32_t delta) noexcept
{
    return counter.fetch_add(delta, std::memory_order_acq_rel);
}

}  // namespace zel::common::system
