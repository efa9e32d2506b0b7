// The identifiers of the diagnostic events the application refreshes or sets.
#pragma once

#include <cstdint>

namespace diagnosisService {

using DFCCId = std::uint32_t;

inline constexpr DFCCId kPosInputGnss = 0x83D101;
inline constexpr DFCCId kPosInputOdometry = 0x83D102;
inline constexpr DFCCId kPosOutputMapMatched = 0x83D103;
inline constexpr DFCCId kPosOutputDeadReckoning = 0x83D104;
inline constexpr DFCCId kPosInputMap = 0x83D10A;
inline constexpr DFCCId kPosInputTime = 0x83D10B;
inline constexpr DFCCId kPosInputBvLines = 0x83D10C;
inline constexpr DFCCId kPosInputOdometryFrontCamera = 0x83D10D;
inline constexpr DFCCId kPosInputPositionFrontCamera = 0x83D10E;

/// The 23 events in the order the service creates their monitors.
inline constexpr DFCCId kDfccIds[] = {
    0x83D100, 0x83D120, 0x83D121, 0x83D122, 0x83D123, 0x83D101, 0x83D102, 0x83D10C,
    0x83D10D, 0x83D10E, 0x83D106, 0x83D107, 0x83D108, 0x83D109, 0x83D10A, 0x83D10B,
    0x83D103, 0x83D104, 0x83D105, 0x83D401, 0x83D501, 0x83D502, 0x83D503,
};

}  // namespace diagnosisService
