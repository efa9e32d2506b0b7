// The filling of the SDK's GNSS message from a GNSS position with its kept quality record, from
// the GNSS satellite list and from a pose-graph estimate.
#pragma once

#include "zel/nav/sdk/positioning/frontend/SensorRecords.h"

#include "xog/services/gnss/datatypes/DT_posGnssSatInfos_struct.h"
#include "xog/services/gnss/datatypes/DT_positionsQuality_struct.h"
#include "xog/services/gnss/datatypes/DT_positions_struct.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace pos::egodata {
struct TEgoData;
}

namespace hybridmap::gnssmessage {

/// Bits of `MsgContentValidInfo` of a GNSS message.
enum ValidBit : std::uint64_t {
    kPosition = 0x01,
    kVelocity = 0x02,
    kDilution = 0x04,
    kTime = 0x08,
    kCounts = 0x10,
    kSatellites = 0x20,
    kAntenna = 0x40,
};

/// The bits a pose-graph message always carries: time, dilution, counts and antenna.
inline constexpr std::uint64_t kPoseGraphFixedBits = kTime | kDilution | kCounts | kAntenna;

/// The SDK's constellation bit of the GNSS service's satellite system 0 to 10 (0 beyond).
std::int16_t satelliteConstellationBit(std::uint32_t system);
/// `GNSSID` from the quality record's ten constellation flags.
std::uint32_t constellationMask(const xog::services::gnss::datatypes::DT_positionsQuality_struct& quality);
/// `m_AntennaStatus` of the GNSS service's antenna state.
std::uint32_t antennaStatus(std::uint32_t status);
/// `FixType` of the GNSS service's fix type.
std::uint32_t fixType(std::uint32_t status);

/// The date, time of day, GPS week and time of week of `timeUs` (microseconds since 1970).
void fillTimeFields(zel::nav::sdk::positioning::GNSSData& data, std::uint64_t timeUs);

/// Packs the entries that convert, of the first 64, into the message's satellite records, sets
/// their count and the satellite bit; returns whether any converted.
bool fillSatellites(zel::nav::sdk::positioning::GNSSMessage& message,
                    const std::vector<xog::services::gnss::datatypes::DT_posGnssSatInfos_struct>& satellites);

/// Every group of the GNSS road, with its bit; the header's sequence number is the caller's.
/// Groups that `position` does not fill keep their values. Reads and sets the last time of
/// `timeutils`.
void fillFromGnss(zel::nav::sdk::positioning::GNSSMessage& message,
                  const xog::services::gnss::datatypes::DT_positions_struct& position,
                  const xog::services::gnss::datatypes::DT_positionsQuality_struct& quality);

/// Every group of the pose-graph road, with its bits; the header's sequence number is the caller's.
/// `speed` (m/s, negative reversing), when given, is sent instead of the estimate's velocity: its
/// size as the speed, the velocity along the heading, against it while reversing.
void fillFromEgoData(zel::nav::sdk::positioning::GNSSMessage& message, const pos::egodata::TEgoData& estimate,
                     std::optional<double> speed = std::nullopt);

}  // namespace hybridmap::gnssmessage
