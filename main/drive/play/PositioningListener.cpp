/*
 * Turns Positioning notifications into text lines, counters and stored records. The transport
 * calls FieldConsumer::on_event, which notes the arrival time and hands the payload to a State
 * handler; that decodes it, writes a line for each record, drops repeats by key and stores the
 * rest with their raw stamps. One mutex guards this state between the callbacks and the reading
 * methods. Stamps become drive times only when tracks(), positions() or mapInfo() is called, so
 * the time base may be set after records have arrived. The waiting methods sleep on `changed`,
 * which the callbacks signal.
 */
#include "drive/play/PositioningListener.h"

#include "drive/play/PositionLines.h"

#include "xog/services/common/tlv/TlvDeserialize.h"
#include "xog/services/positioning/Positioning.h"
#include "xog/services/positioning/datatypes/PreciseLocalTime.h"
#include "xog/services/positioning/service/posServiceImpl.h"

#include "vo/com/runtime/component_singleton.h"
#include "vo/com/transport/transport.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <optional>
#include <set>
#include <tuple>

namespace pos::drive {

namespace {

namespace pdt = xog::services::positioning::datatypes;
using xog::services::positioning::Positioning;
namespace tlv = xog::services::common::tlv;

constexpr const char* kUndecodableText = "undecodable ";
constexpr const char* kPayloadText = " payload of ";
constexpr const char* kBytesText = " bytes";

/// Which output track a position type draws, by type.
const std::map<pdt::PositionType, std::vector<GeoPoint> DriveTracks::*> kTrackOfType{
    {pdt::PositionType::DeadReckoned, &DriveTracks::deadReckoned},
    {pdt::PositionType::MapMatched, &DriveTracks::mapMatched},
    {pdt::PositionType::Standstill, &DriveTracks::standstill},
    {pdt::PositionType::SecondCandidate, &DriveTracks::secondCandidate},
    {pdt::PositionType::ThirdCandidate, &DriveTracks::thirdCandidate},
};

// The identity by which a repeated record is recognised. An absent member counts as 0, so a
// missing latitude and a latitude of 0 give the same key; heading, speed and accuracy play no
// part.
auto key(const pdt::DT_positions_struct& r)
{
    return std::make_tuple(static_cast<std::uint32_t>(r.positionType.value_or(pdt::PositionType{})),
                           r.messageCounter.value_or(0), r.preciseLocalTimeSeconds.value_or(0),
                           r.preciseLocalTimeNanoseconds.value_or(0), r.latitude.value_or(0), r.longitude.value_or(0));
}

// The candidates of one notification can share a time stamp, so link, distance, lane value and
// road status are part of the identity too.
auto key(const pdt::DT_posMapInfo_struct& r)
{
    return std::make_tuple(r.preciseLocalTimeSeconds.value_or(0), r.preciseLocalTimeNanoseconds.value_or(0),
                           r.linkIdUpper.value_or(0), r.linkIdLower.value_or(0), r.mapInfoDistance.value_or(0),
                           r.mapInfoValue2.value_or(0), static_cast<std::uint32_t>(r.roadStatus.value_or(pdt::RoadStatus{})));
}

template <typename R>
std::optional<std::uint64_t> stampUs(const R& r)
{
    // With either half of the time missing the record has no stamp at all. A stamp of 0 in its
    // place would read as a time long before the play.
    if (!r.preciseLocalTimeSeconds || !r.preciseLocalTimeNanoseconds) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(pdt::preciseLocalTimeUs(r));
}

/// The network's number of the link of a map record (the layer's feature number, in the id's
/// upper part); none for a placeholder, which carries no link.
std::optional<std::uint64_t> mapLinkOf(const pdt::DT_posMapInfo_struct& r)
{
    // Both halves of the id must be present, although only the upper one is returned.
    if (!r.linkIdLower || !r.linkIdUpper) {
        return std::nullopt;
    }
    return std::uint64_t{*r.linkIdUpper};
}

/// The matched lane of a map record that carries one.
std::optional<std::uint32_t> laneOf(const pdt::DT_posMapInfo_struct& r)
{
    // The value counts as a lane only when the flag is present and true; a value without the flag
    // gives no lane.
    return r.mapInfoFlag1.value_or(false) && r.mapInfoValue2 ? std::optional<std::uint32_t>(*r.mapInfoValue2)
                                                             : std::nullopt;
}

}  // namespace

namespace detail {

/// A record as received, its time stamp not yet in drive time.
struct StampedPosition {
    // Kept as a plain number so that a type without a track of its own is still stored and
    // counted.
    std::uint32_t type;
    // Stays in microseconds as received, because the time base may be set or changed later.
    std::optional<std::uint64_t> stampUs;
    double latitude;
    double longitude;
};
struct StampedMapInfo {
    std::optional<std::uint64_t> stampUs;
    std::optional<std::uint64_t> link;
    std::optional<std::uint32_t> lane;
};

}  // namespace detail

// Owned by the listener and reached weakly by the callbacks. The mutex guards everything but
// `sink` and `wallClock`, which are set before the first subscription. Both are called with the
// mutex held, so neither may call back into a listener method that locks it.
struct PositioningListener::State {
    LineSink sink;
    WallClock wallClock;
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool available = false;
    std::chrono::steady_clock::time_point lastEvent = std::chrono::steady_clock::now();
    ReceivedCounts counts;
    std::set<decltype(key(pdt::DT_positions_struct()))> seenPositions;
    std::set<decltype(key(pdt::DT_posMapInfo_struct()))> seenMapInfo;
    std::vector<detail::StampedPosition> positions;
    std::vector<detail::StampedMapInfo> mapInfo;
    DriveTimeBase timeBase;
    std::optional<std::chrono::system_clock::time_point> firstPositions;

    // Reads timeBase, so the caller must hold the mutex. A record without a stamp stays without a
    // drive time.
    std::optional<double> driveMs(const std::optional<std::uint64_t>& stamp) const
    {
        return stamp ? std::optional<double>(timeBase.driveMs(*stamp)) : std::nullopt;
    }

    // The caller must hold the mutex; locking here again would deadlock, as std::mutex is not
    // recursive.
    void undecodable(const char* field, std::size_t size)
    {
        ++counts.undecodable;
        sink(std::string(kUndecodableText) + field + kPayloadText + std::to_string(size) + kBytesText);
    }

    /// The records of a payload; none, with the line of an undecodable payload, when it is refused.
    template <typename S>
    std::optional<std::vector<S>> decoded(const std::vector<std::uint8_t>& payload, const char* field)
    {
        // Decoding runs outside the lock and only the failure path takes it, so this must be
        // called with the mutex free.
        try {
            return tlv::decodeVector<S>(payload);
        } catch (const std::exception&) {
            std::lock_guard<std::mutex> lock(mutex);
            undecodable(field, payload.size());
            return std::nullopt;
        }
    }

    void onPositions(const std::vector<std::uint8_t>& payload)
    {
        // An undecodable payload ends here: it raises only counts.undecodable, not the
        // notification count, and does not set firstPositions.
        const auto records = decoded<pdt::DT_positions_struct>(payload, "positions");
        if (!records) {
            return;
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (!firstPositions) {
            firstPositions = wallClock();
        }
        ++counts.positionsNotifications;
        for (const pdt::DT_positions_struct& r : *records) {
            // Written before the check for repeats, so a record that is sent three times gives
            // three lines but is counted and stored once.
            sink(positionLine(r));
            if (!seenPositions.insert(key(r)).second) {
                continue;  // the history sent again
            }
            // A record without a type is counted once and goes no further: it reaches neither
            // positionsByType nor the stored positions.
            if (!r.positionType) {
                ++counts.withoutType;
                continue;
            }
            const auto type = static_cast<std::uint32_t>(*r.positionType);
            ++counts.positionsByType[type];
            // A record lacking a coordinate is still counted by its type, but there is nothing to
            // draw or compare, so it is not stored.
            if (r.latitude && r.longitude) {
                positions.push_back({type, stampUs(r), *r.latitude, *r.longitude});
            }
        }
    }

    void onMapInfo(const std::vector<std::uint8_t>& payload)
    {
        const auto records = decoded<pdt::DT_posMapInfo_struct>(payload, "posMapInfo");
        if (!records) {
            return;
        }
        std::lock_guard<std::mutex> lock(mutex);
        ++counts.mapInfoNotifications;
        bool best = true;  // the first record of a notification is the best candidate's
        for (const pdt::DT_posMapInfo_struct& r : *records) {
            sink(mapInfoLine(r));
            const bool fresh = seenMapInfo.insert(key(r)).second;
            counts.mapInfo += fresh ? 1 : 0;
            // Later candidates are counted and written, but only the first record is stored.
            // `best` is cleared even when that first record is a repeat, so that a fresh second
            // candidate is not taken for the best one.
            if (fresh && best) {
                mapInfo.push_back({stampUs(r), mapLinkOf(r), laneOf(r)});
            }
            best = false;
        }
    }
};

namespace {

// Connects one subscribed field to the State method that handles it. The state is held weakly, so
// an event that arrives after the listener is gone is dropped.
class FieldConsumer : public vo::com::transport::Consumer {
public:
    using Handler = void (PositioningListener::State::*)(const std::vector<std::uint8_t>&);
    FieldConsumer(std::weak_ptr<PositioningListener::State> state, Handler handler)
        : m_state(std::move(state)), m_handler(handler)
    {
    }
    void on_event(std::uint32_t status, const vo::com::transport::Bytes& payload) override
    {
        const auto state = m_state.lock();
        // An event with a nonzero status does not count as activity: it leaves lastEvent alone and
        // so does not prolong waitQuiet.
        if (!state || status != 0) {
            return;
        }
        {
            // The scope releases the mutex before the handler runs, since the handler locks it
            // itself.
            std::lock_guard<std::mutex> lock(state->mutex);
            state->lastEvent = std::chrono::steady_clock::now();
        }
        ((*state).*m_handler)(payload);
        // Wakes waitQuiet, which then moves its deadline according to the new lastEvent.
        state->changed.notify_all();
    }

private:
    std::weak_ptr<PositioningListener::State> m_state;
    Handler m_handler;
};

}  // namespace

// Needs a runtime that already exists, as the transport is taken from its core. The sink and the
// clock are stored before the watch and the subscriptions are made, because callbacks may run on
// another thread from then on.
PositioningListener::PositioningListener(LineSink sink, WallClock wallClock)
    : m_state(std::make_shared<State>()), m_transport(vo::com::runtime::Component_singleton::core()->transport)
{
    m_state->sink = std::move(sink);
    m_state->wallClock = std::move(wallClock);
    const vo::com::transport::Instance_address address{Positioning::kName, posServiceImpl::kInstance};
    std::weak_ptr<State> weak = m_state;
    m_watch = m_transport->watch(Positioning::kName, posServiceImpl::kInstance,
                                 [weak](const std::vector<std::string>& instances) {
                                     if (const auto state = weak.lock()) {
                                         std::lock_guard<std::mutex> lock(state->mutex);
                                         // Follows the offer both ways: an empty instance list
                                         // makes the service unavailable again.
                                         state->available = !instances.empty();
                                         state->changed.notify_all();
                                     }
                                 });
    // The consumers live as long as the listener: the transport holds them weakly.
    m_consumers.push_back(std::make_shared<FieldConsumer>(m_state, &State::onPositions));
    m_subscriptions.push_back(m_transport->subscribe(address, Positioning::positions::Notify::kIndex, m_consumers.back()));
    m_consumers.push_back(std::make_shared<FieldConsumer>(m_state, &State::onMapInfo));
    m_subscriptions.push_back(m_transport->subscribe(address, Positioning::posMapInfo::Notify::kIndex, m_consumers.back()));
}

PositioningListener::~PositioningListener() { stop(); }

// A second call finds no subscriptions and a watch id of 0, which stands for no watch, so it does
// nothing. The received records stay readable afterwards.
void PositioningListener::stop()
{
    for (const std::uint64_t id : m_subscriptions) {
        m_transport->unsubscribe(id);
    }
    m_subscriptions.clear();
    if (m_watch != 0) {
        m_transport->unwatch(m_watch);
        m_watch = 0;
    }
}

bool PositioningListener::waitAvailable(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    // Returns the value of the predicate, so an instance that is already offered gives true
    // without waiting. The predicate also absorbs wakeups caused by field events.
    return m_state->changed.wait_for(lock, limit, [this] { return m_state->available; });
}

void PositioningListener::waitQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit)
{
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + limit;
    std::unique_lock<std::mutex> lock(m_state->mutex);
    while (std::chrono::steady_clock::now() < end) {
        // The silence is counted from the later of the last event and the call. With `quiet` 500
        // ms, an event 2 s before the call still means waiting 500 ms; another one 300 ms into the
        // wait moves the end to 800 ms.
        const auto silentUntil = std::max(m_state->lastEvent, start) + quiet;
        if (std::chrono::steady_clock::now() >= silentUntil) {
            return;
        }
        // Sleeps no longer than the limit. Any wakeup, spurious ones included, just runs the loop
        // again with the current lastEvent.
        m_state->changed.wait_until(lock, std::min(silentUntil, end));
    }
}

ReceivedCounts PositioningListener::counts() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->counts;
}

// Applies to records already received as well, since their stamps are converted on reading.
void PositioningListener::setTimeBase(DriveTimeBase base)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->timeBase = base;
}

DriveTracks PositioningListener::tracks() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    DriveTracks tracks;
    for (const detail::StampedPosition& p : m_state->positions) {
        // A type without an entry in the table is left out of the picture, though positions()
        // still returns it.
        const auto track = kTrackOfType.find(pdt::PositionType{p.type});
        if (track == kTrackOfType.end() || (p.latitude == 0.0 && p.longitude == 0.0)) {
            continue;  // 0,0: a candidate of an engine that has no position yet
        }
        const auto ms = m_state->driveMs(p.stampUs);
        // A record without a stamp cannot be told to be restored, so it goes to the track of its
        // type. The points are stored longitude first.
        const bool restored = ms && *ms < 0;  // stamped before the play began: kept from the last run
        (tracks.*(restored ? &DriveTracks::restored : track->second)).push_back({p.longitude, p.latitude});
    }
    return tracks;
}

std::vector<ReceivedPosition> PositioningListener::positions() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    std::vector<ReceivedPosition> out;
    // Unlike tracks(), this keeps records at 0,0 and records of any type.
    for (const detail::StampedPosition& p : m_state->positions) {
        out.push_back({p.type, m_state->driveMs(p.stampUs), p.latitude, p.longitude});
    }
    return out;
}

std::vector<ReceivedMapInfo> PositioningListener::mapInfo() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    std::vector<ReceivedMapInfo> out;
    for (const detail::StampedMapInfo& m : m_state->mapInfo) {
        out.push_back({m_state->driveMs(m.stampUs), m.link, m.lane});
    }
    return out;
}

// Tries the GNSS clock first, then the replay's time base. With startUs 5000000, speed 10 and rate
// 1, the stamp 5100000 lies 100 ms after the start and gives drive time 1000 ms; at rate 10 the
// stamp 6000000 gives the same 1000 ms.
double DriveTimeBase::driveMs(std::uint64_t stampUs) const
{
    constexpr double kGnssSlackMs = 60000;
    // Converted before subtracting: a stamp earlier than the epoch or the start must give a
    // negative time, where unsigned arithmetic would wrap to a huge one.
    const double stamp = static_cast<double>(stampUs);
    if (gnssEpochUs) {
        const double gnssMs = (stamp - static_cast<double>(*gnssEpochUs)) / 1000.0;
        // For a recording of 600000 ms this accepts -60000 to 660000 ms. A stamp outside that
        // range falls through to the replay's time base.
        if (gnssMs >= -kGnssSlackMs && gnssMs <= durationMs + kGnssSlackMs) {
            return gnssMs;
        }
    }
    return (stamp - static_cast<double>(startUs)) / 1000.0 * speed / timeBaseRate;
}

std::optional<std::chrono::system_clock::time_point> PositioningListener::firstPositions() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->firstPositions;
}

}  // namespace pos::drive
