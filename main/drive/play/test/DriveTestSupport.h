// Test support of the player: a manual play clock and small recordings of GNSS positions.
#pragma once

#include "drive/play/PlayClock.h"
#include "drive/recording/DriveRecording.h"

#include "xog/services/common/tlv/TlvSerialize.h"
#include "xog/services/gnss/datatypes/DT_positions_struct.h"
#include "xog/services/gnss/proxy/GNSS.h"

#include <mutex>
#include <vector>

namespace drive_testing {

/// A clock that jumps to every target it is asked to sleep until, and keeps the targets.
class ManualPlayClock : public pos::drive::PlayClock {
public:
    time_point now() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return current;
    }
    void sleepUntil(time_point target, const std::atomic<bool>& stop) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (stop.load()) {
            return;
        }
        targets.push_back(target - start);
        if (target > current) {
            current = target;
        }
    }

    std::mutex mutex;
    const time_point start{std::chrono::hours(1)};
    time_point current = start;
    std::vector<time_point::duration> targets;
};

/// A GNSS-DR positions record at `t` ms with `counter`, at `lat`/`lon`.
inline pos::drive::DriveRecord gnssRecord(std::uint32_t t, std::uint32_t counter, double lat, double lon)
{
    namespace gdt = xog::services::gnss::datatypes;
    gdt::DT_positions_struct p;
    p.positionType = gdt::PositionType::GnssDr;
    p.messageCounter = counter;
    p.latitude = lat;
    p.latitudeValueType = gdt::ValueType::PhysicalValue;
    p.longitude = lon;
    p.longitudeValueType = gdt::ValueType::PhysicalValue;
    p.yawAngle = 90.0f;
    p.speed2D = 10.0f;
    p.horizontalAccuracy = 2.5f;
    p.preciseLocalTimeSeconds = 1000u + t / 1000;
    p.preciseLocalTimeNanoseconds = (t % 1000) * 1000000u;
    return {t, pos::drive::RecordService::Gnss, xog::services::gnss::GNSS::positions::Notify::kIndex, 0,
            xog::services::common::tlv::encodeVector(std::vector<gdt::DT_positions_struct>{p})};
}

}  // namespace drive_testing
