// The rate of a replay faster than real time: the time base then runs a number of times as fast as
// the realtime clock, from an instant at which both read the same.
#pragma once

#include <cstdint>
#include <string>

namespace ara::time::detail {

/// Names the rate (a factor from 0.01 to 1000); every process of one replay is given the same.
extern const char* const kTimeRateVariable;
/// Names the realtime instant (nanoseconds since the epoch) from which the time base runs at the
/// rate; without it, the first reading of the process.
extern const char* const kTimeOriginVariable;

/// The range of rates a replay takes: far slower or faster replays leave the range of the sleeps'
/// and the time stamps' integer arithmetic.
inline constexpr double kLeastRate = 0.01;
inline constexpr double kMostRate = 1000.0;

/// True for a finite rate within kLeastRate to kMostRate.
bool isReplayRate(double rate) noexcept;

struct TimeRate {
    double rate = 1.0;
    std::int64_t originNs = 0;
    std::string error;  ///< why the settings were refused (the rate is then 1); empty when taken
};

/// The rate of the settings `rate` and `origin` (null: not set), read at realtime `nowNs`.
TimeRate parseTimeRate(const char* rate, const char* origin, std::int64_t nowNs);

/// The time base's reading at realtime `realNs`.
std::int64_t scaledNs(const TimeRate& rate, std::int64_t realNs) noexcept;

}  // namespace ara::time::detail
