// The words in which the odometry client's log names a confidence value.
#pragma once

#include <cstdint>

namespace odometryClient {

/// "valid", "bestGuess", "init", "error", "errorInputData" for 0 to 4, else "unknown".
const char* confidenceWord(std::uint32_t value) noexcept;

/// Only "valid" (0) and "bestGuess" (1) pass the client's tests.
constexpr bool isUsableConfidence(std::uint32_t value)
{
    return value <= 1;
}

}  // namespace odometryClient
