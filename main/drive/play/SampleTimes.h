// The sample times of played odometry and visual odometry: a recording keeps the time base of the
// drive it was made from; the player writes the time base of the replay into each sample, as a
// vehicle's sensors would, so that they and the GNSS positions (which the application stamps on
// arrival) line up.
#pragma once

#include "drive/recording/DriveRecording.h"

#include <cstdint>
#include <vector>

namespace pos::drive {

/// The payload of `record` with the time stamp of every (visual) odometry sample set to `stampUs`
/// (microseconds of the synchronized time base). Records of other services, of fields without a
/// sample time and payloads that do not decode come back as recorded.
std::vector<std::uint8_t> withSampleTime(const DriveRecord& record, std::uint64_t stampUs);

/// The synchronized time base now, in microseconds.
std::uint64_t timeBaseNowUs();

}  // namespace pos::drive
