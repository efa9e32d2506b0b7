// Cost of one filter update over the ring of a one-second step: ten rear-axle wheel pairs and a
// GNSS fix, driving north at 14 m/s with a calibrated axle.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "../fuzz/fuzzcontext.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/vpdiffspeedp.h"
#include "zel/pos/vp/vpgps.h"
#include "zel/pos/vp/vpkf.h"

namespace {

// Times vpKFUpdate on a ring that Step rebuilds before each call. The constructor creates the
// filter, sets the wheel scales and fills the message fields that stay constant. next() advances
// time and latitude and points the ring at the messages, and update() hands the ring to the
// filter, so next() has to run first. The ring holds bare pointers into wheels and fix, which must
// therefore not move between the two calls.
constexpr int kPairs = 10;
// Agrees with kSpeed: 70 pulses at a dDpp of 2.0 make 140 cm per 100 ms, and ten such pairs make
// 1400 cm in the second.
constexpr int32_t kPulses = 70;
constexpr double kSpeed = 1400.0;  // cm/s
constexpr int32_t kLat7 = 480000000;

struct Step {
    Step()
    {
        if (vpKFCreate(&kf, nullptr, &context.utilities, nullptr, deltas.data(), &numDeltas) < 0) {
            std::abort();
        }
        VPSpeedFilterState_t wheel;
        vpFilterStateInit(&wheel);
        vpSpeedFilterInit(&wheel);
        wheel.dDpp = 2.0;
        wheel.dDppVariance = 1e-4;
        kf.rearDWS.setWheelRecords(wheel, wheel);
        kf.rearDWS.aRecords[DWS_HEADING_LEFT].dDpp = 2.0;
        kf.rearDWS.aRecords[DWS_HEADING_RIGHT].dDpp = 2.0;
        for (int i = 0; i < 2 * kPairs; ++i) {
            DiffSpeedPulseMsg_t m;
            m.i32PulseCount = kPulses;
            // Even entries get wheel 3 and odd ones wheel 4, so entries 0 and 1 form the first
            // pair.
            m.ui32WheelIndex = 3 + static_cast<uint32_t>(i % 2);
            wheels.emplace_back(m);
        }
        fix.dop.ui16ValidMask = 0x2C7;
        fix.dop.ui8Value = 8;
        fix.dop.aui16Dop[1] = 900;
        fix.dop.ui32FixType = 3;
        fix.vel.ui8ValidMask = 0xDF;
        fix.vel.ai32Velocity[3] = static_cast<int32_t>(kSpeed);
        // 22 entries: 0 to 19 for the wheels, 20 for the fix, and 21, which next() leaves
        // untouched and which update() passes as the end pointer.
        ring.resize(2 * kPairs + 2);
    }

    /// Moves the step one second on and rebuilds its ring entries.
    void next()
    {
        t += 1000;
        ++second;
        north += kSpeed;
        for (int i = 0; i < 2 * kPairs; ++i) {
            // Integer division gives both wheels of a pair one stamp. With t = 11000 the pairs run
            // from 10100 to 11000, so the last pair shares the fix's time.
            wheels[i].m_msg.ui32TimeStamp = t - 1000 + static_cast<uint32_t>(i / 2 + 1) * 100;
            ring[i] = FLLogicalMsg_t{FL_MSG_OTHER, &wheels[i], &wheels[i].m_msg, nullptr, nullptr, nullptr, nullptr};
        }
        // Computed from the total distance, so rounding does not add up over the steps. The factor
        // 100 turns fixed-point units of 1e-5 degree into 1e-7 degree.
        const int32_t lat7 = kLat7 + static_cast<int32_t>(std::lround(north / VP_EARTH_RADIUS_CM / VP_FIXED_TO_RAD * 100.0));
        fix.pos.ui32TimeStamp = fix.vel.ui32TimeStamp = fix.dop.ui32TimeStamp = fix.time.ui32TimeStamp = t;
        fix.pos.i32LatitudeFine = lat7;
        fix.pos.i32Latitude = lat7 / 100;
        fix.pos.i32LongitudeFine = 110000000;
        fix.pos.i32Longitude = 1100000;
        fix.pos.ui32TowSeconds = fix.time.ui32TowSeconds = second;
        ring[2 * kPairs] = FLLogicalMsg_t{FL_MSG_GPS, nullptr, &fix.pos, &fix.vel, &fix.dop, &fix.time, nullptr};
    }

    int update()
    {
        const FLLogicalMsg_t* first = ring.data();
        return vpKFUpdate(&kf, t, first, first + ring.size() - 1, first, first + ring.size() - 1);
    }

    vp_fuzz::Utilities context;
    KF kf;
    std::vector<DRDeltaInfo> deltas = std::vector<DRDeltaInfo>(KF_DEFAULT_DELTA_CAPACITY);
    int32_t numDeltas = 0;
    std::vector<DiffSpeedPulseMsg> wheels;
    struct {
        GPSPositionMsg_t pos;
        GPSVelocityMsg_t vel;
        GPSDOPMsg_t dop;
        GPSTimeMsg_t time;
    } fix;
    std::vector<FLLogicalMsg_t> ring;
    uint32_t t = 10000;
    uint32_t second = 1000;
    double north = 0.0;
};

void BM_KFUpdateOfAOneSecondStep(benchmark::State& state)
{
    Step step;
    for (auto _ : state) {
        // Rebuilding the ring is timed together with the update.
        step.next();
        benchmark::DoNotOptimize(step.update());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KFUpdateOfAOneSecondStep);

}  // namespace
