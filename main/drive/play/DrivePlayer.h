// The drive player: offers the seven required services of the application on the current
// runtime's transport and plays a drive recording through them at a chosen speed. Notifications go
// out at their recorded time offsets; recorded method replies answer the calls of their method in
// turn.
#pragma once

#include "drive/play/PlayClock.h"
#include "drive/recording/DriveRecording.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vo::com::testing {
class Fake_service;
}

namespace pos::drive {

/// The instance the player offers of every service.
inline constexpr const char* kPlayedInstance = "1";

/// One required service of the application, and which recorded service it plays (none: offered
/// only).
struct PlayedService {
    const char* interface;
    std::optional<RecordService> recorded;
    std::uint16_t eventCount;  ///< fields below this number are events, the others method replies
};

/// The seven services in offer order.
const std::vector<PlayedService>& playedServices();

struct PlayOptions {
    double speed = 1.0;  ///< 10 plays ten times faster than recorded
    bool map = true;     ///< false: no map layer is sent
    /// How many times as fast as real time the synchronized time base runs (in a faithful replay,
    /// as fast as the drive is played): the odometry's time stamps advance at this rate.
    double timeBaseRate = 1.0;
};

class DrivePlayer {
public:
    /// Throws std::invalid_argument for a speed or time-base rate outside 0.01 to 1000 or a record
    /// of a field its service does not have.
    DrivePlayer(std::vector<DriveRecord> records, PlayOptions options, PlayClock& clock);
    ~DrivePlayer();
    DrivePlayer(const DrivePlayer&) = delete;
    DrivePlayer& operator=(const DrivePlayer&) = delete;

    /// Offers every service (needs a runtime); the recorded method replies answer from now on.
    void offer();
    /// Withdraws every offer.
    void withdraw();

    /// Sends the notifications in order, each at its time offset divided by the speed from the
    /// start of the call, until the last or until `stop` is set; returns how many were sent. An
    /// odometry sample carries the time of the synchronized time base at which it is due, so that
    /// with the time base running as fast as the play it keeps the recording's intervals.
    /// `started`, when given, learns the synchronized time base's time (us) of the play's start
    /// before the first notification goes out.
    std::size_t play(const std::atomic<bool>& stop,
                     const std::function<void(std::uint64_t startUs)>& started = nullptr);

    /// True once the application subscribed the GNSS positions, the input every run needs.
    bool consumerReady() const;

    /// Notifications sent so far, by recorded service.
    std::map<RecordService, std::size_t> sent() const { return m_sent; }

private:
    struct Service;
    Service* serviceOf(RecordService recorded);

    std::vector<DriveRecord> m_records;
    PlayOptions m_options;
    PlayClock& m_clock;
    std::vector<std::unique_ptr<Service>> m_services;
    std::map<RecordService, std::size_t> m_sent;
};

/// The name of a recorded service as the summary prints it.
const char* serviceName(RecordService service);

}  // namespace pos::drive
