// What a drive recording itself shows of the drive: the map links of its first readable link
// layer and the GNSS input (positions with a fix). Malformed payloads are left out.
#pragma once

#include "drive/recording/DriveRecording.h"
#include "drive/svg/TrackSvg.h"

#include <vector>

namespace pos::drive {

/// Map links and GNSS input of `records`; the other tracks stay empty.
DriveTracks tracksOfRecording(const std::vector<DriveRecord>& records);

}  // namespace pos::drive
