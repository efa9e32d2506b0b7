// The values of a monitored status byte.
#pragma once

#include <cstdint>

namespace diagnosisService {

inline constexpr std::uint8_t kStatusNominal = 0;
inline constexpr std::uint8_t kStatusError = 1;
inline constexpr std::uint8_t kStatusInit = 2;
inline constexpr std::uint8_t kStatusNotAvailable = 3;

}  // namespace diagnosisService
