#include "rings/StandstillAverager.h"

#include "timeutils/timeutils.h"

#include <algorithm>
#include <cmath>
#include <limits>

using pos::egodata::TEgoData;
using pos::egodata::kLatMask;
using pos::egodata::kLonMask;
using pos::egodata::kValueSet;
using pos::egodata::zeroEgoData;
using pos::timeutils::timeutils;

namespace {

/// A standstill yields its mean once it has lasted longer than this.
constexpr std::int64_t kStandstillDelayUs = 5000000;
/// The most GNSS records a standstill keeps: 120 s of a 20-Hz receiver. Senders whose clocks run
/// ahead of the process clock never age out of the window, so the count bounds them too.
constexpr std::size_t kMaxHistory = 2400;

/// later - earlier in microseconds, held within the 64-bit range whatever the time stamps are.
std::int64_t elapsedUs(std::int64_t later, std::int64_t earlier)
{
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(later, earlier, &difference)) {
        return later > earlier ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return difference;
}

bool isZero(double v)
{
    const int kind = std::fpclassify(v);
    return kind == FP_ZERO || kind == FP_SUBNORMAL;
}

bool hasLatLon(const TEgoData& record)
{
    return (record.validityMasks[kLatMask] & kValueSet) != 0 && (record.validityMasks[kLonMask] & kValueSet) != 0;
}

}  // namespace

std::optional<TEgoData> StandstillAverager::update(SampleBuffer gnss, SampleBuffer odometry)
{
    for (const TEgoData& record : odometry) {
        const double v = record.values.velocityX;
        const double x = record.values.X;
        if (isZero(v)) {
            if (standstillStart == 0) {
                standstillStart = static_cast<std::uint64_t>(record.timeStamp);
                referenceX = x;
            }
        } else if (standstillStart != 0 && std::fabs(x - referenceX) > movementThreshold) {
            standstillStart = 0;
            history.clear();
        }
    }
    if (standstillStart == 0) {
        return std::nullopt;
    }
    const auto start = static_cast<std::int64_t>(standstillStart);
    for (const TEgoData& record : gnss) {
        if (record.timeStamp >= start) {
            history.push_back(record);
        }
    }
    const std::int64_t now = timeutils::getInstance()->getTimeUs();
    history.erase(std::remove_if(history.begin(), history.end(),
                                 [now, this](const TEgoData& r) { return elapsedUs(now, r.timeStamp) > window; }),
                  history.end());
    if (history.size() > kMaxHistory) {
        history.erase(history.begin(), history.end() - static_cast<std::ptrdiff_t>(kMaxHistory));
    }
    if (elapsedUs(now, start) <= kStandstillDelayUs) {
        return std::nullopt;
    }
    double latitude = 0.0;
    double longitude = 0.0;
    std::size_t counted = 0;
    for (const TEgoData& record : history) {
        if (hasLatLon(record)) {
            latitude += record.values.LAT;
            longitude += record.values.LON;
            ++counted;
        }
    }
    if (counted == 0) {
        return std::nullopt;
    }
    TEgoData mean = zeroEgoData();
    mean.values.LAT = latitude / static_cast<double>(counted);
    mean.values.LON = longitude / static_cast<double>(counted);
    mean.timeStamp = now;
    return mean;
}
