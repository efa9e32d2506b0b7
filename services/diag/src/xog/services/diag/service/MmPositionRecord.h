// The 25-byte map-matched position record behind data identifier 0x14A2: scaled latitude,
// longitude, altitude, map-match state, accuracy and the UTC date and time, least significant
// byte first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace xog::services::positioning::datatypes {
struct DT_positions_struct;
struct DT_posMapInfo_struct;
}  // namespace xog::services::positioning::datatypes

namespace diagnosisService {

inline constexpr std::size_t kMmPositionSize = 25;
using MmPositionRecord = std::array<std::uint8_t, kMmPositionSize>;

/// Out-of-range values are clamped, missing (or not-a-number) ones take their fixed default; the
/// time stamp, shifted by the platform time offset, is broken down whole into date, time and
/// milliseconds.
MmPositionRecord encodeMmPosition(const xog::services::positioning::datatypes::DT_positions_struct& position,
                                  const xog::services::positioning::datatypes::DT_posMapInfo_struct& mapInfo);

}  // namespace diagnosisService
