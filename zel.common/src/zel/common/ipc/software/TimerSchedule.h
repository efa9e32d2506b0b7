// The time keeping of one software timer: its mode, period and the time counted since its last expiry.
#pragma once

#include <cstdint>

#include "zel/common/ipc/ObjectCalls.h"

namespace zel::common::ipc::software {

/// Plain state without a lock; the timer guards it. The timer thread measures the time between its
/// passes and hands each pass's delta to advance().
struct TimerSchedule {
    /// "No expiry to wait for."
    static constexpr std::uint32_t kNoExpiry = 0xFFFFFFFFu;

    /// Arms (one-shot or periodic) or stops; a period of 0 counts as 1 ms. The next pass counts no
    /// time for this timer.
    void set(std::int32_t newMode, std::uint32_t newPeriodMs) noexcept;

    /// One pass of the timer thread `deltaMs` after the previous one: true when the timer expires
    /// now. `nextMs` is lowered to the time until the timer's next expiry. A periodic timer keeps
    /// its phase; one late by a whole period or more fires once more 1 ms later and drops the other
    /// missed expiries.
    bool advance(std::uint32_t deltaMs, std::uint32_t& nextMs) noexcept;

    std::int32_t mode = TimerMode::Stopped;
    std::uint32_t periodMs = 1;
    std::uint32_t elapsedMs = 0;
    bool restart = true;
};

}  // namespace zel::common::ipc::software
