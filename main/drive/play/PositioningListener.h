// The player's subscriber of the Positioning service: one text line per received record, the
// counts per record kind, the time of the first `positions` notification, and the output tracks
// (type 1 dead-reckoned, type 2 map-matched, type 3 standstill) for the SVG picture.
#pragma once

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
    std::map<std::uint32_t, std::size_t> positionsByType;  ///< records of `positions` by position type
    std::size_t withoutType = 0;       ///< `positions` records without a type
    std::size_t mapInfo = 0;           ///< `posMapInfo` records
    std::size_t undecodable = 0;       ///< notifications whose payload could not be read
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
    /// The output tracks; a record that repeats the last one of its type adds no point.
    DriveTracks tracks() const;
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
