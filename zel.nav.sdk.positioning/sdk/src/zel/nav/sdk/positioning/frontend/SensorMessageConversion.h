// The conversion of the SDK's sensor records into the engine's sensor messages.
#pragma once

#include <cstdint>

#include "zel/nav/sdk/positioning/frontend/SensorRecords.h"
#include "zel/pos/vp/records/camerasensormsg.h"
#include "zel/pos/vp/vpdiffspeedp.h"
#include "zel/pos/vp/vpgps.h"
#include "zel/pos/vp/vppressure.h"

namespace zel::nav::sdk::positioning {

/// Engine validity states.
constexpr std::int32_t kEngineValid = 0;
constexpr std::int32_t kEngineInvalid = 3;

/// The SDK validity state 0 to 5 as the engine's: 0, 1, 2, 3, 2, 2; anything larger 3.
std::int32_t engineValidity(std::uint32_t sdkValidityState);
/// 0 for a usable 2D or 3D fix, else 3.
std::int32_t gnssValidity(std::uint32_t fixType);
/// m_Age plus the distance of the record's time stamp (low 32 bits) from now, wrapping at 32 bits.
std::uint32_t gnssAge(const GNSSMessage& message, std::uint32_t nowMs);

// The five GNSS messages; a part whose valid bit is clear gives a zeroed message of validity 3.
GPSPositionMsg buildGPSPosition(const GNSSMessage& message, std::uint32_t nowMs);
GPSDOPMsg buildGPSDilution(const GNSSMessage& message, std::uint32_t nowMs);
GPSTimeMsg buildGPSTime(const GNSSMessage& message, std::uint32_t nowMs);
GPSVelocityMsg buildGPSVelocity(const GNSSMessage& message, std::uint32_t nowMs);
/// The used satellites (at most 32 of the first NumberOfSatInfos, at most 64, entries), strongest
/// signal first.
GPSSatMsg buildGPSSatellites(const GNSSMessage& message, std::uint32_t nowMs);

DiffSpeedPulseMsg buildWheelPulses(const DWSSensorData& data);
PressureMsg buildPressure(const DigitalBarometerData& data);
/// One lane line in all four line slots.
zel::pos::vp::CameraSensorMessage buildCameraMessage(const OpticalLaneMarkingData& data);
/// The first element gives the header and slot 0, elements 2 to 4 slots 1 to 3; others are
/// ignored, slots without an element keep the line defaults.
zel::pos::vp::CameraSensorMessage buildCameraMessage(const OpticalLaneMarkingDataArr& data);

}  // namespace zel::nav::sdk::positioning
