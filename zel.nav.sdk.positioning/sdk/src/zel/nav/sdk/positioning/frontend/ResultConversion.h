// The conversion of a framework calculation result into the SDK's records.
#pragma once

#include <cstdint>
#include <vector>

#include "zel/nav/sdk/positioning/PositionCandidate.h"
#include "zel/nav/sdk/positioning/frontend/IGNSSTimeProvider.h"
#include "zel/nav/sdk/positioning/frontend/ResultRecords.h"

namespace veskcore {
class Candidate;
}  // namespace veskcore

namespace vesktools {
class PositioningData;
class PositioningSensorData;
}  // namespace vesktools

namespace zel::nav::sdk::positioning {

/// Fills record from the candidate; the altitude is taken from the sensor data (may be null) when
/// it is a valid 3D altitude, which then also becomes lastValidAltitude, else lastValidAltitude is
/// used. Nothing is thrown: a failure is logged and the record keeps what was written before it.
void convertVeskCandidate(const veskcore::Candidate& candidate, const vesktools::PositioningSensorData* pSensorData,
                          std::int32_t& lastValidAltitude, PositionCandidate& record);

/// Every candidate of the data, best first, each converted into a fresh record; the best one is
/// logged. No store or an empty one gives an empty list.
std::vector<PositionCandidate> convertCandidates(const vesktools::PositioningData& data,
                                                 std::int32_t& lastValidAltitude);

/// The dead-reckoned state: of the best candidate when there is one, else of the data's
/// dead-reckoning block; the time from the provider (may be null) or the realtime clock. A range
/// error ends the conversion with a log line, the record keeps what was written.
void convertDRData(const vesktools::PositioningData& data, IGNSSTimeProvider* pTimeProvider, DRData& record);

void convertSensorStatus(const vesktools::PositioningData& data, SensorStatusData& record);

void convertCalculationInfo(const vesktools::PositioningData& data, CalculationInfo& record);

}  // namespace zel::nav::sdk::positioning
