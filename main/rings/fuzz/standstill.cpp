// Fuzz target: the standstill inputs. Each cycle of the input sets the process clock, then passes
// odometry records and GNSS records through their sample rings into the standstill averaging, as
// the pose-graph thread does. A cycle is one byte (odometry records in the low four bits, GNSS
// records in the high four), the clock in nanoseconds (eight bytes), then each odometry record
// (time stamp in microseconds, eight bytes; a velocity byte, zero for standing; the travelled
// distance, two bytes) and each GNSS record (time stamp, eight bytes; a validity byte; latitude and
// longitude, two bytes each). Whatever the time stamps, a mean lies within the GNSS positions given
// and is stamped with the process clock.
#include "ara/time/manual_time.h"
#include "rings/SampleRing.h"
#include "rings/StandstillAverager.h"
#include "timeutils/timeutils.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

using pos::egodata::TEgoData;
using pos::egodata::kLatMask;
using pos::egodata::kLonMask;
using pos::egodata::kValueSet;
using pos::egodata::zeroEgoData;
using pos::timeutils::timeutils;

namespace {

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    bool has(std::size_t n) const { return size - at >= n; }
    std::uint8_t byte() { return data[at++]; }
    std::int16_t int16()
    {
        const auto v = static_cast<std::int16_t>((data[at] << 8) | data[at + 1]);
        at += 2;
        return v;
    }
    std::int64_t int64()
    {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) {
            v = (v << 8) | data[at++];
        }
        std::int64_t s;
        std::memcpy(&s, &v, sizeof s);
        return s;
    }
};

constexpr std::size_t kOdometrySize = 11;
constexpr std::size_t kGnssSize = 13;

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static ara::time::testing::ManualTime clock{0};
    timeutils::getInstance()->setOffset(0);
    StandstillAverager averager;
    SampleRing odometryRing;
    SampleRing gnssRing;
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    Reader in{data, size};
    while (in.has(9)) {
        const std::uint8_t counts = in.byte();
        clock.set(in.int64());
        const std::size_t odometry = counts & 0x0F;
        const std::size_t gnss = counts >> 4;
        if (!in.has(odometry * kOdometrySize + gnss * kGnssSize)) {
            break;
        }
        for (std::size_t i = 0; i < odometry; ++i) {
            TEgoData r = zeroEgoData();
            r.timeStamp = in.int64();
            r.values.velocityX = in.byte() / 10.0;
            r.values.X = in.int16() / 100.0;
            odometryRing.push(r);
        }
        for (std::size_t i = 0; i < gnss; ++i) {
            TEgoData r = zeroEgoData();
            r.timeStamp = in.int64();
            const std::uint8_t validity = in.byte();
            r.validityMasks[kLatMask] = validity & kValueSet;
            r.validityMasks[kLonMask] = (validity >> 1) & kValueSet;
            r.values.LAT = in.int16() / 100.0;
            r.values.LON = in.int16() / 100.0;
            for (const double v : {r.values.LAT, r.values.LON}) {
                low = std::min(low, v);
                high = std::max(high, v);
            }
            gnssRing.push(r);
        }
        const auto mean = averager.update(gnssRing.takeAll(), odometryRing.takeAll());
        if (mean) {
            constexpr double kRounding = 1e-6;
            check(mean->values.LAT >= low - kRounding && mean->values.LAT <= high + kRounding);
            check(mean->values.LON >= low - kRounding && mean->values.LON <= high + kRounding);
            check(mean->timeStamp == timeutils::getInstance()->getTimeUs());
        }
    }
    return 0;
}
