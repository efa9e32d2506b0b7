// The entries of the diagnosis service's system status that the run sets after the start.
#pragma once

#include <cstddef>

inline constexpr std::size_t kZavStatusEntry = 1;
inline constexpr std::size_t kSdkStatusEntry = 12;
inline constexpr std::size_t kLaneMatchingStatusEntry = 13;
