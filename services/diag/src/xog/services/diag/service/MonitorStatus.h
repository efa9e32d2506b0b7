// The values of a monitored status byte and the names of the status and action values.
#pragma once

#include "vo/dm/types/monitor_action_type.h"

#include <cstdint>

namespace diagnosisService {

inline constexpr std::uint8_t kStatusNominal = 0;
inline constexpr std::uint8_t kStatusError = 1;
inline constexpr std::uint8_t kStatusInit = 2;
inline constexpr std::uint8_t kStatusNotAvailable = 3;

/// "Nominal", "Error", "Init", "NotAvailable"; "unknonw" for any other value.
const char* statusName(std::uint8_t status) noexcept;
/// "kPassed" ... "kClearPrestore"; "unknonw" for any other value.
const char* actionName(vo::dm::types::MonitorActionType action) noexcept;

}  // namespace diagnosisService
