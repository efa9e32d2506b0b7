// GNSS records per second through the sensor-message bridge into an SDK listener that only counts.
#include "hybridmap/engine/KIROSensorMessageListener.h"

#include "ara/log/capture.h"
#include "ara/time/manual_time.h"
#include "timeutils/timeutils.h"

#include <benchmark/benchmark.h>

namespace {

namespace sdk = zel::nav::sdk::positioning;
namespace gnss = xog::services::gnss::datatypes;

// Adds up the latitudes so that each GNSS message has a visible effect; the other overloads do
// nothing.
class CountingListener : public sdk::ISensorMessageListener {
public:
    void onNewMessage(const sdk::GNSSMessage& message) override { sum += message.m_GNSSData.LatitudeDMD; }
    void onNewMessage(const sdk::DWSSensorData& /*message*/) override {}
    void onNewMessage(const sdk::OpticalLaneMarkingData& /*message*/) override {}
    void onNewMessage(const sdk::OpticalLaneMarkingDataArr& /*message*/) override {}
    void onNewMessage(const sdk::DigitalBarometerData& /*message*/) override {}
    // 64 bits wide, because latitudes of about 481000000 would overflow 32 bits at the fifth
    // record.
    std::int64_t sum = 0;
};

// A record whose values each carry the physical value type, since `isUsable` is asked about both.
// East and up velocity stay unset, so north alone stands for the velocity group.
gnss::DT_positions_struct position()
{
    constexpr auto physical = gnss::ValueType::PhysicalValue;
    gnss::DT_positions_struct p;
    p.latitude = 48.1;
    p.latitudeValueType = physical;
    p.longitude = 11.2;
    p.longitudeValueType = physical;
    p.altitudeWGS84 = 512.5f;
    p.altitudeWGS84ValueType = physical;
    p.yawAngle = 87.25f;
    p.yawAngleValueType = physical;
    p.speed2D = 12.5f;
    p.speed2DValueType = physical;
    p.velocityNorth = 1.5f;
    p.velocityNorthValueType = physical;
    p.horizontalAccuracy = 1.25f;
    p.horizontalAccuracyValueType = physical;
    p.verticalAccuracy = 2.5f;
    p.verticalAccuracyValueType = physical;
    // The same instant as the manual clock in the benchmark, which is set in nanoseconds.
    p.preciseLocalTimeSeconds = 1700000000u;
    p.preciseLocalTimeSecondsValueType = physical;
    p.preciseLocalTimeNanoseconds = 0u;
    p.preciseLocalTimeNanosecondsValueType = physical;
    return p;
}

/// Every record is sent (interval 0): time fields, all groups, the three trace texts (built; the
/// log itself is off) and the SDK call.
void BM_GnssRecordThroughBridge(benchmark::State& state)
{
    ara::log::testing::CaptureSink quiet(ara::log::LogLevel::kOff);
    ara::time::testing::ManualTime clock(1700000000000LL * 1000000);
    CountingListener listener;
    hybridmap::KIROSensorMessageListener bridge(nullptr, &listener);
    bridge.setMmPositionInterval(0);
    gnss::DT_positionsQuality_struct quality;
    // `fillGnssPosition` refuses the position group without a fix type, even when the position
    // record is complete.
    quality.statusFixType = 3u;
    quality.hDOP = 0.75f;
    quality.hDOPValueType = gnss::ValueType::PhysicalValue;
    // Handed over before the first position, because positions are filled together with the
    // quality record kept from earlier.
    bridge.onGnssPositionsQuality(quality);
    const gnss::DT_positions_struct record = position();
    for (auto _ : state) {
        benchmark::DoNotOptimize(bridge.onGnssPosition(record));
    }
    // Reading the sum after the loop keeps the listener's additions from being optimized away.
    benchmark::DoNotOptimize(listener.sum);
    // One record per iteration, so the reported rate is records per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GnssRecordThroughBridge);

}  // namespace
