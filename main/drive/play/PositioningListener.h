// The player's subscriber of the Positioning service: one text line per received record, the
// records counted once each (a notification repeats recent ones) and the notifications apart, the
// time of the first `positions` notification, the records for the comparison with the drive's
// truth, and the output tracks (type 1 the pose-graph or GNSS position, type 2 the best map-matched
// candidate, types 4 and 5 the second and third candidates, type 3 the standstill position) for
// the SVG picture.
#pragma once

#include "drive/play/DriveAccuracy.h"
#include "drive/svg/TrackSvg.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vo::com::transport {
class Consumer;
class Transport;
}

namespace pos::drive {

/// Counts of what the listener received.
struct ReceivedCounts {
    std::map<std::uint32_t, std::size_t> positionsByType;  ///< distinct `positions` records by position type
    std::size_t withoutType = 0;       ///< `positions` records without a type
    std::size_t mapInfo = 0;           ///< distinct `posMapInfo` records
    std::size_t undecodable = 0;       ///< notifications whose payload could not be read
    std::size_t positionsNotifications = 0;
    std::size_t mapInfoNotifications = 0;
};

/// The drive time of a time stamp of the application. A record stamped with the recording's GNSS
/// time (the receiver's time at drive time 0 plus the drive time, within a minute of the drive's
/// span) is in that clock; any other is in the replay's time base, counted from the start of the
/// play at the play's speed over the time base's rate (a time base that runs as fast as the play
/// counts drive time itself).
struct DriveTimeBase {
    std::uint64_t startUs = 0;
    double speed = 1.0;
    std::optional<std::uint64_t> gnssEpochUs;  ///< the recording's GNSS time at drive time 0
    std::uint32_t durationMs = 0;              ///< the recording's span
    double timeBaseRate = 1.0;                 ///< the time base's speed against real time
    double driveMs(std::uint64_t stampUs) const;
};

class PositioningListener {
public:
    using LineSink = std::function<void(const std::string&)>;
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    /// Subscribes both fields of the application's Positioning instance on the current runtime's
    /// transport; every line goes to `sink`, on the transport's receive thread.
    explicit PositioningListener(LineSink sink, WallClock wallClock = &std::chrono::system_clock::now);
    /// Unsubscribes (stop).
    ~PositioningListener();
    PositioningListener(const PositioningListener&) = delete;
    PositioningListener& operator=(const PositioningListener&) = delete;

    /// Ends both subscriptions and the watch: no line comes after it returns (but one that is being
    /// written); idempotent.
    void stop();

    /// Waits until the Positioning instance is offered; false after `limit`.
    bool waitAvailable(std::chrono::milliseconds limit);
    /// Waits until no notification came for `quiet` (counted from the call at the earliest), at
    /// most `limit`.
    void waitQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit);

    ReceivedCounts counts() const;
    /// Sets how time stamps become drive times (the play's start); records that come before it
    /// are the application's restored positions.
    void setTimeBase(DriveTimeBase base);
    /// The output tracks; a record already received adds no point.
    DriveTracks tracks() const;
    /// Every distinct `positions` record with a type, and the map information of every distinct
    /// best candidate, in drive time.
    std::vector<ReceivedPosition> positions() const;
    std::vector<ReceivedMapInfo> mapInfo() const;
    /// When the first `positions` notification arrived.
    std::optional<std::chrono::system_clock::time_point> firstPositions() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
    std::shared_ptr<vo::com::transport::Transport> m_transport;
    std::vector<std::shared_ptr<vo::com::transport::Consumer>> m_consumers;
    std::vector<std::uint64_t> m_subscriptions;
    std::uint64_t m_watch = 0;
};

}  // namespace pos::drive
