// Sleeping until a moment of the process time; tests replace the sleep to drive the cycles on a
// manual clock.
#pragma once

#include <cstdint>
#include <functional>

/// Sleeps until `timeUs` of the process time when it lies in the future, resuming after signals.
void sleepUntil(std::int64_t timeUs);
/// Sleeps `milliseconds`, resuming after signals.
void sleepFor(std::uint32_t milliseconds);

/// Replaces both sleeps; an empty function restores them. Set only while no thread sleeps.
void setSleepHook(std::function<void(std::int64_t targetUs)> hook);
