// What a drive recording itself shows of the drive: the map links of its first readable link
// layer and the GNSS input (positions with a fix), and the receiver's clock. Malformed payloads are
// left out; the GNSS positions among them are counted.
#pragma once

#include "drive/recording/DriveRecording.h"
#include "drive/svg/TrackSvg.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace pos::drive {

/// Map links and GNSS input of `records`; the other tracks stay empty.
DriveTracks tracksOfRecording(const std::vector<DriveRecord>& records);

/// The receiver's time (us) at drive time 0: that of the first GNSS position with a time, less its
/// time offset. None without such a position.
std::optional<std::uint64_t> gnssEpochUs(const std::vector<DriveRecord>& records);

/// The GNSS positions records of `records` whose payload cannot be decoded: their fixes are missing
/// from the GNSS input, and the receiver's clock is taken from the first record that decodes.
std::size_t undecodableGnssRecords(const std::vector<DriveRecord>& records);

}  // namespace pos::drive
