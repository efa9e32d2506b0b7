/*
 * Turns a confidence number into its word by a bounded table lookup: 1 gives "bestGuess", 5 or
 * more gives "unknown".
 */
#include "xog/services/odometry/client/ConfidenceWords.h"

#include <array>

namespace odometryClient {

namespace {
constexpr std::array<const char*, 5> kWords = {"valid", "bestGuess", "init", "error", "errorInputData"};
constexpr const char* kUnknown = "unknown";
}  // namespace

const char* confidenceWord(std::uint32_t value) noexcept
{
    return value < kWords.size() ? kWords[value] : kUnknown;
}

}  // namespace odometryClient
