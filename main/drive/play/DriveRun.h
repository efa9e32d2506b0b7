// One drive as `pos-drive` runs it: offer the services, wait for the application, play the
// recording, print a line per received Positioning record, then write the SVG picture and the
// summary. Its arguments, and their parsing.
#pragma once

#include "drive/play/DrivePlayer.h"

#include <atomic>
#include <chrono>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace pos::drive {

struct DriveRunOptions {
    std::string recording;
    std::string deployment;  ///< the SOME/IP deployment of the player's runtime
    std::string svg = "track.svg";
    /// The drive's truth; empty: the truth file beside the recording, when there is one.
    std::string truth;
    PlayOptions play;
    /// How long to wait for the application's Positioning offer and GNSS subscription.
    std::chrono::milliseconds startLimit{30000};
    /// After the last record: the run ends once no notification came for this long of the time
    /// base (in a fast replay the application's periods pass as fast).
    std::chrono::milliseconds drainQuiet{500};
};

/// Arguments that cannot be used; the text names the fault.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The options of `[--speed N] [--no-map] [--recording FILE] [--truth FILE] [--deployment FILE] [--svg FILE]`
/// over `defaults`; throws UsageError.
DriveRunOptions parseRunArguments(const std::vector<std::string>& arguments, DriveRunOptions defaults);

/// The real time that `quiet` of a time base running `timeBaseRate` times as fast as real time
/// lasts; at least 1 ms.
std::chrono::milliseconds realQuiet(std::chrono::milliseconds quiet, double timeBaseRate);

/// Plays the drive on the current runtime, writing lines and summary to `out`; a set `stop`
/// ends the playing early and the picture shows what came so far. Returns the exit code: 0, or 3
/// when the application did not come up within the start limit.
int runDrive(const DriveRunOptions& options, PlayClock& clock, std::ostream& out, const std::atomic<bool>& stop);

}  // namespace pos::drive
