/*
 * Offers the application's services and replays a recording through them at a scaled pace. The
 * constructor splits the records by field number: events stay in m_records as notifications, the
 * rest become reply rotations. offer() creates the raw services, whose handlers answer calls from
 * those rotations, while play() waits on the clock for each notification and sends it. offer() has
 * to come before play(), which passes over records whose service is not offered; withdraw() ends
 * the offers and also runs on destruction.
 */
#include "drive/play/DrivePlayer.h"

#include "drive/play/SampleTimes.h"

#include "xog/services/diagnosticdatadistribution/DiagnosticDataDistribution.h"
#include "xog/services/gnss/proxy/GNSS.h"
#include "xog/services/lanemarkings/LaneMarkings.h"
#include "xog/services/lvm2/Lvm2.h"
#include "xog/services/odometry/Odometry.h"
#include "xog/services/time/proxy/Time.h"
#include "xog/services/visualodometry/VisualOdometry.h"

#include "ara/time/detail/time_rate.h"
#include "vo/com/runtime/raw_service.h"

#include <cmath>
#include <mutex>
#include <stdexcept>

namespace pos::drive {

namespace {

namespace svc = xog::services;
using Bytes = std::vector<std::uint8_t>;

// Takes name and event count from the interface type; the event count is the boundary by which the
// constructor later tells events from method replies.
template <typename Interface>
PlayedService played(std::optional<RecordService> recorded)
{
    return PlayedService{Interface::kName, recorded, Interface::kEventCount};
}

}  // namespace

namespace detail {

/// Answers the calls of one method with its recorded replies in turn, from the first again after
/// the last.
class ReplyRotation {
public:
    // Takes no lock: the constructor makes all additions, before a request handler exists.
    void add(Bytes reply) { m_replies.push_back(std::move(reply)); }
    std::pair<std::uint8_t, Bytes> next()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Needs at least one reply, or the modulo below would divide by zero; the constructor
        // creates a rotation only to add a reply to it at once. With three replies the index runs
        // 0, 1, 2, 0. The reply is copied out while the lock is still held.
        const Bytes& reply = m_replies[m_next];
        m_next = (m_next + 1) % m_replies.size();
        return {0, reply};
    }

private:
    std::mutex m_mutex;
    std::vector<Bytes> m_replies;
    std::size_t m_next = 0;
};

/// The recorded replies of each method of a service.
using Replies = std::map<std::uint16_t, std::shared_ptr<ReplyRotation>>;

/// Answers each call that wants a reply with the next recorded reply of its method, and a call of
/// a method without recorded replies with code 0 and no payload.
vo::com::runtime::Raw_service::Request_handler recordedReplies(Replies replies)
{
    return [replies = std::move(replies)](const std::string&, std::uint16_t method, const Bytes&,
                                          vo::com::transport::Reply_function reply) {
        // A call that wants no reply leaves the rotation where it is, so the next answered call
        // still gets the reply that was due.
        if (!reply) {
            return;
        }
        const auto rotation = replies.find(method);
        if (rotation == replies.end()) {
            reply(vo::com::transport::kOk, {});
            return;
        }
        auto [code, payload] = rotation->second->next();
        reply(code, std::move(payload));
    };
}

}  // namespace detail

// `played` refers to an element of the static list in playedServices(), so that list must neither
// change nor go away while a player lives.
struct DrivePlayer::Service {
    const PlayedService& played;
    detail::Replies replies;
    std::unique_ptr<vo::com::runtime::Raw_service> offered;
};

const std::vector<PlayedService>& playedServices()
{
    static const std::vector<PlayedService> services{
        played<svc::gnss::GNSS>(RecordService::Gnss),
        played<svc::odometry::Odometry>(RecordService::Odometry),
        played<svc::visualodometry::VisualOdometry>(RecordService::VisualOdometry),
        played<svc::lanemarkings::LaneMarkings>(RecordService::LaneMarkings),
        played<svc::diagnosticdatadistribution::DiagnosticDataDistribution>(RecordService::DiagnosticDataDistribution),
        played<svc::lvm2::Lvm2>(RecordService::Lvm2),
        played<svc::time::Time>(std::nullopt),
    };
    return services;
}

const char* serviceName(RecordService service)
{
    switch (service) {
    case RecordService::Gnss: return "GNSS";
    case RecordService::Odometry: return "Odometry";
    case RecordService::Lvm2: return "Lvm2";
    case RecordService::DiagnosticDataDistribution: return "DiagnosticDataDistribution";
    case RecordService::VisualOdometry: return "VisualOdometry";
    case RecordService::LaneMarkings: return "LaneMarkings";
    }
    return "unknown";
}

DrivePlayer::DrivePlayer(std::vector<DriveRecord> records, PlayOptions options, PlayClock& clock)
    : m_records(std::move(records)), m_options(options), m_clock(clock)
{
    if (!ara::time::detail::isReplayRate(m_options.speed)) {
        throw std::invalid_argument("the speed factor must be from 0.01 to 1000");
    }
    if (!ara::time::detail::isReplayRate(m_options.timeBaseRate)) {
        throw std::invalid_argument("the time base's rate must be from 0.01 to 1000");
    }
    // The services come first because the loop below finds the service of each record through
    // serviceOf.
    for (const PlayedService& played : playedServices()) {
        m_services.push_back(std::make_unique<Service>(Service{played, {}, nullptr}));
    }
    std::vector<DriveRecord> notifications;
    for (DriveRecord& record : m_records) {
        Service* service = serviceOf(record.service);
        if (!service) {
            throw std::invalid_argument("a record of an unknown service");
        }
        // With an event count of 3, field 2 is a notification and field 3 a method reply. The
        // reply is filed under its field number, which the handler looks up as the number of the
        // called method.
        if (record.field < service->played.eventCount) {
            notifications.push_back(std::move(record));
            continue;
        }
        auto& rotation = service->replies[record.field];
        if (!rotation) {
            rotation = std::make_shared<detail::ReplyRotation>();
        }
        rotation->add(std::move(record.payload));
    }
    // Replaces the list whose elements were moved from; the notifications keep their recorded
    // order, which play() relies on for its pacing.
    m_records = std::move(notifications);
}

DrivePlayer::~DrivePlayer() { withdraw(); }

DrivePlayer::Service* DrivePlayer::serviceOf(RecordService recorded)
{
    for (const auto& service : m_services) {
        // A service that is offered only has no recorded service and so equals no argument; it is
        // never found here.
        if (service->played.recorded == recorded) {
            return service.get();
        }
    }
    return nullptr;
}

void DrivePlayer::offer()
{
    for (const auto& service : m_services) {
        // A second call leaves existing offers alone and only fills in missing ones.
        if (service->offered) {
            continue;
        }
        // The handler gets a copy of the map, but the rotations in it are shared. After a withdraw
        // and a new offer the replies therefore go on where they stopped instead of starting from
        // the first.
        service->offered = std::make_unique<vo::com::runtime::Raw_service>(service->played.interface,
                                                                           detail::recordedReplies(service->replies));
        service->offered->offer(kPlayedInstance);
    }
}

void DrivePlayer::withdraw()
{
    for (const auto& service : m_services) {
        if (service->offered) {
            service->offered->stop_offer(kPlayedInstance);
            service->offered.reset();
        }
    }
}

bool DrivePlayer::consumerReady() const
{
    for (const auto& service : m_services) {
        if (service->played.recorded == RecordService::Gnss && service->offered) {
            // Subscriptions can be counted only on an existing offer, so the answer is false
            // before offer() and after withdraw().
            return service->offered->subscriptions(kPlayedInstance, svc::gnss::GNSS::positions::Notify::kIndex) > 0;
        }
    }
    return false;
}

std::size_t DrivePlayer::play(const std::atomic<bool>& stop, const std::function<void(std::uint64_t)>& started)
{
    // The two clocks are read together as the common origin: the play clock paces the sending, the
    // time base gives the time stamps.
    const PlayClock::time_point start = m_clock.now();
    const std::uint64_t startUs = timeBaseNowUs();
    if (started) {
        started(startUs);
    }
    std::size_t count = 0;
    for (const DriveRecord& record : m_records) {
        // Skipped before the wait, so a left-out map record costs no time and is not counted.
        if (!m_options.map && record.service == RecordService::Lvm2) {
            continue;
        }
        const auto offset = std::chrono::duration<double, std::milli>(record.timeOffsetMs / m_options.speed);
        // Each target is reckoned from the start and not from the previous record, so delays in
        // sending do not add up. At speed 10 a record at 500 ms is due 50 ms after the start.
        m_clock.sleepUntil(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(offset), stop);
        // The sleep returns early on a stop; without this check the record would go out before its
        // time.
        if (stop.load()) {
            break;
        }
        // Not null, since the constructor refused records whose service is not in the list.
        Service* service = serviceOf(record.service);
        if (!service->offered) {
            continue;
        }
        // The drive offset in microseconds, turned into time base time. An offset of 2000 ms at
        // speed 10 adds 2000000 us when the time base also runs at 10, and 200000 us when it runs
        // at 1.
        const auto stampUs = startUs + static_cast<std::uint64_t>(std::llround(
                                           record.timeOffsetMs * 1000.0 * m_options.timeBaseRate / m_options.speed));
        service->offered->send(kPlayedInstance, record.field, withSampleTime(record, stampUs), record.status);
        // m_sent adds up over all calls of play(), while `count` covers this call alone.
        ++m_sent[record.service];
        ++count;
    }
    return count;
}

}  // namespace pos::drive
