// The drive's true state every 100 ms, kept as a text file beside the recording: its writer, its
// reader and the state at any drive time between two kept states.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pos::drive {

/// Where the vehicle truly was at one moment of the drive.
struct TruthState {
    std::uint32_t timeMs = 0;  ///< since the start of the drive
    double latitude = 0;       ///< degrees
    double longitude = 0;
    double headingDeg = 0;     ///< clockwise from north, the direction of the vehicle's nose
    double speed = 0;          ///< m/s, negative while reversing
    int link = 0;              ///< link of the network under the vehicle
    /// The way the nose points along the link: 1 from its start to its end, 2 the other way.
    int direction = 1;
    int lane = 0;  ///< lane of the vehicle's direction, counted from 0 at the right-hand edge

    bool operator==(const TruthState& other) const;
};

inline constexpr std::uint32_t kTruthPeriodMs = 100;
/// The first line of a truth file: the names of its columns.
inline constexpr const char* kTruthHeader = "timeMs,latitude,longitude,headingDeg,speed,link,direction,lane";

/// A truth file that cannot be read: its text names the line and the fault.
class TruthError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The largest truth file that is read: the bundled drive's takes 85 kB for 170 s.
inline constexpr std::size_t kTruthFileLimit = 64u * 1024u * 1024u;

/// The truth file beside a recording: "drive.rec" keeps its truth in "drive-truth.csv".
std::string truthPathOf(const std::string& recording);

/// The text of a truth file of `states` (times must rise).
std::string writeTruth(const std::vector<TruthState>& states);
/// The states of a truth file; throws TruthError on a damaged or foreign file.
std::vector<TruthState> readTruth(const std::string& text);

/// The state at drive time `timeMs`: position, heading and speed between the two kept states
/// around it, link, direction and lane of the nearer one. None outside the kept span.
std::optional<TruthState> truthAt(const std::vector<TruthState>& states, double timeMs);

/// Metres between two points in degrees (local flat frame).
double distanceMetres(double lat1, double lon1, double lat2, double lon2);

}  // namespace pos::drive
