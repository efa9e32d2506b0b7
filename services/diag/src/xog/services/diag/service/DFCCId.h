// The identifiers of the diagnostic events, the 23 the service knows and their names.
#pragma once

#include <cstdint>

namespace diagnosisService {

using DFCCId = std::uint32_t;

inline constexpr DFCCId kPosOverallSystem = 0x83D100;
inline constexpr DFCCId kPosInputGnss = 0x83D101;
inline constexpr DFCCId kPosInputOdometry = 0x83D102;
inline constexpr DFCCId kPosOutputMapMatched = 0x83D103;
inline constexpr DFCCId kPosOutputDeadReckoning = 0x83D104;
inline constexpr DFCCId kPosOutputStatic = 0x83D105;
inline constexpr DFCCId kPosInputLandmarksFrontCamera = 0x83D106;
inline constexpr DFCCId kPosInputLandmarksTopView = 0x83D107;
inline constexpr DFCCId kPosInputLandmarksLidar = 0x83D108;
inline constexpr DFCCId kPosInputLandmarksRadar = 0x83D109;
inline constexpr DFCCId kPosInputMap = 0x83D10A;
inline constexpr DFCCId kPosInputTime = 0x83D10B;
inline constexpr DFCCId kPosInputBvLines = 0x83D10C;
inline constexpr DFCCId kPosInputOdometryFrontCamera = 0x83D10D;
inline constexpr DFCCId kPosInputPositionFrontCamera = 0x83D10E;
inline constexpr DFCCId kPosLblSystem = 0x83D120;
inline constexpr DFCCId kPosZavSystem = 0x83D121;
inline constexpr DFCCId kPosMapMatchingSystem = 0x83D122;
inline constexpr DFCCId kPosLaneMatchingSystem = 0x83D123;
inline constexpr DFCCId kKtnServiceRegistryNotAttainable = 0x83D401;
inline constexpr DFCCId kKtnDataBusServiceNotAvailable = 0x83D501;
inline constexpr DFCCId kKtnDataBusServiceErrorValueReceived = 0x83D502;
inline constexpr DFCCId kKtnDataBusServiceImplausible = 0x83D503;

/// The 23 events in the order the service creates their monitors.
inline constexpr DFCCId kDfccIds[] = {
    0x83D100, 0x83D120, 0x83D121, 0x83D122, 0x83D123, 0x83D101, 0x83D102, 0x83D10C,
    0x83D10D, 0x83D10E, 0x83D106, 0x83D107, 0x83D108, 0x83D109, 0x83D10A, 0x83D10B,
    0x83D103, 0x83D104, 0x83D105, 0x83D401, 0x83D501, 0x83D502, 0x83D503,
};

/// The event's name for the log; "unknown" for any other id.
const char* dfccName(DFCCId id) noexcept;

}  // namespace diagnosisService
