// The barometric height trend.
#include "zel/pos/vp/pl/heighttrend.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns the height changes of successive cycles into a trend code. Each update lets the holds fill
// in missing candidate counts, decides from the counts whether to go on, adds the sample to a ring
// of road stretches, and classifies the net height, profile range and slope of that window. When
// the counts give no reason to go on, history and holds are dropped together. The order matters:
// the range is computed from the ring after the sample is in, and classifying comes last because
// it can end a hold that was just started.
constexpr double kStretch = 2000.0;         // cm: a stretch ends, and changes count, beyond it
constexpr double kSlopeWindowHeight = 70.0;  // cm: slope sums run beyond it
constexpr double kSteepRatio = 0.014;
constexpr double kChange = 400.0;            // cm
constexpr double kStrongChange = 640.0;      // cm
constexpr double kStrongRange = 750.0;       // cm
constexpr double kConfirmRatio = 0.02;
constexpr int32_t kHold = 5;

// A hold above 0 counts one candidate for the counts that have none.
void applyHold(int32_t& hold, int32_t& count)
{
    if (hold > 0 && count == 0) {
        // The hold runs down only in cycles without a candidate. Starting at 5, it supplies a
        // count of 1 in four such cycles; in the fifth it reaches 0 and the count stays 0.
        --hold;
        if (hold > 0) {
            count = 1;
        }
    }
}

}  // namespace

void pushHeightSample(HeightHistory& h, HeightHistoryEntry e)
{
    const double d = e.distance;
    if (h.count == 0) {
        // The height has to be taken before the entry's own change is zeroed. A first sample of
        // 1500 cm with 30 cm of climb enters with its distance but no height.
        const double dWindowHeight = d > kStretch ? e.heightChange : 0.0;
        if (d <= kStretch) {
            e.heightChange = 0.0;
        }
        h.clear();
        h.windowDistance = d;
        h.windowHeight = dWindowHeight;
        h.entries.push_back(e);
        h.writeIndex = 1;
        h.count = 1;
        return;
    }
    h.windowDistance += d;
    if (h.windowDistance > kStretch) {
        h.windowHeight += e.heightChange;
    } else {
        // The entry is zeroed as well as the window sum, so that the sum drops by exactly what the
        // entry added when it leaves the ring.
        e.heightChange = 0.0;
    }
    const double dh = e.heightChange;
    if (std::fabs(h.windowHeight) > kSlopeWindowHeight) {
        h.slopeHeight += dh;
        // The distance test avoids a division by zero. A change of 30 cm over 2000 cm is 0.015 and
        // counts as steep; 20 cm is 0.010 and does not.
        if (std::fabs(d) > VP_HEIGHT_EVAL_EPSILON && std::fabs(dh / d) >= kSteepRatio) {
            h.slopeDistance += d;
        }
    }
    // After the ring wraps, the write index is 0 and the newest entry is the last one, at 18.
    HeightHistoryEntry& last = h.entries[static_cast<size_t>(h.writeIndex == 0 ? h.count - 1 : h.writeIndex - 1)];
    // An entry grows until it passes the limit: 1900 cm plus 300 cm makes 2200 cm, and the next
    // sample opens a new one. The window sums already include this sample.
    if (last.distance <= kStretch) {
        last.distance += d;
        last.heightChange += dh;
        return;
    }
    // This holds only once all 19 places are used; until then the write index equals the count and
    // the entry is appended. The oldest stretch is taken out of the window sums before it is
    // overwritten.
    if (h.writeIndex < h.count) {
        HeightHistoryEntry& leaving = h.entries[static_cast<size_t>(h.writeIndex)];
        h.windowHeight -= leaving.heightChange;
        h.windowDistance -= leaving.distance;
        leaving = e;
    } else {
        h.entries.push_back(e);
    }
    h.writeIndex = (h.writeIndex + 1) % VP_HEIGHT_HISTORY_SIZE;
    h.count = std::min(h.count + 1, VP_HEIGHT_HISTORY_SIZE);
}

void computeProfileRange(HeightHistory& h)
{
    if (h.count == 0) {
        h.profileRange = h.windowHeight;
        return;
    }
    double dSum = 0.0;
    h.profileMaximum = 0.0;
    h.profileMinimum = 0.0;
    for (int32_t k = 0; k < h.count; ++k) {
        // Starting at the write index visits the entries from oldest to newest, in a partly filled
        // ring too, where the index equals the count and wraps to 0. Changes of 300, -500 and 100
        // give sums of 300, -200 and -100, hence a range of 500.
        dSum += h.entries[static_cast<size_t>((h.writeIndex + k) % h.count)].heightChange;
        h.profileMaximum = std::max(h.profileMaximum, dSum);
        h.profileMinimum = std::min(h.profileMinimum, dSum);
    }
    h.profileRange = h.profileMaximum - h.profileMinimum;
}

void HeightTrend::reset()
{
    m_History.clear();
    m_i32RiseHold = 0;
    m_i32FallHold = 0;
}

int32_t HeightTrend::classify(double a, double dRange, double s)
{
    int32_t i32Code = VP_TREND_NONE;
    if (a > kChange) {
        i32Code = VP_TREND_RISE;
        if (a > kStrongChange || dRange > kStrongRange) {
            if (s > kConfirmRatio) {
                i32Code = VP_TREND_CONFIRMED_RISE;
            }
            // The hold ends for a strong change even when the slope ratio does not confirm it. A
            // height of 500 with range 800 clears it, and the code is a confirmed rise only if s
            // is above 0.02.
            m_i32RiseHold = 0;
        }
    } else if (a < -kChange) {
        i32Code = VP_TREND_FALL;
        if (a < -kStrongChange || dRange > kStrongRange) {
            if (s > kConfirmRatio) {
                i32Code = VP_TREND_CONFIRMED_FALL;
            }
            m_i32FallHold = 0;
        }
    }
    return i32Code;
}

int32_t HeightTrend::update(HeightTrendCounts& c, double dDistance, const HeightSensorRecord& record,
                            uint64_t ui64Stamp)
{
    // This must come before the decision below, as a count forced to 1 can keep the history alive.
    // The caller sees the forced counts too.
    applyHold(m_i32RiseHold, c.elevatedAhead);
    applyHold(m_i32FallHold, c.groundAhead);

    // In state 1 this comes down to a ground candidate ahead. In other states an elevated one is
    // needed, or in state 0 alternatively a head leading to an elevated road.
    const bool bProceed = (c.elevatedAhead > 0 && (c.state != 1 || c.groundAhead > 0)) ||
                          (c.groundAhead > 0 && c.state == 1) || (c.state == 0 && c.headToElevated > 0);
    if (!bProceed) {
        reset();
        return VP_TREND_NONE;
    }

    const HeightSensorRecord r = vpHeightSensorRecordChecked(record);
    HeightHistoryEntry e;
    e.cycleStamp = ui64Stamp;
    e.altitude = r.altitude;
    e.altitudeVariance = r.altitudeVariance;
    // An invalid sample still adds its distance but no height.
    e.heightChange = r.valid != 0 ? r.heightChange : 0.0;
    e.altitudeVarianceCopy = r.altitudeVariance;
    e.distance = vpHeightStepDistanceChecked(dDistance);
    e.valid = r.valid != 0;
    pushHeightSample(m_History, e);
    computeProfileRange(m_History);

    const double h = m_History.windowDistance;
    const double t = m_History.slopeDistance;
    const double a = m_History.windowHeight;
    double s = 0.0;
    // The slope is taken over the steep distance while that is shorter than the window: 500 cm
    // over 20000 steep cm gives 0.025, where a 30000 cm window would give only 0.017. The steep
    // distance does not shrink when a stretch leaves the ring, so it can outgrow the window, whose
    // distance is then used.
    if (h - t > VP_HEIGHT_EVAL_EPSILON) {
        s = std::fabs(t) > VP_HEIGHT_EVAL_EPSILON ? std::fabs(a / t) : 0.0;
    } else {
        s = std::fabs(h) > VP_HEIGHT_EVAL_EPSILON ? std::fabs(a / h) : 0.0;
    }

    // A running hold is not restarted. One started here outlives this cycle only if the
    // classification below does not find a strong change in the same direction.
    if (m_History.profileRange > kChange) {
        if (a > 0.0 && m_i32RiseHold == 0 && c.elevatedAhead > 0) {
            m_i32RiseHold = kHold;
        }
        if (a < 0.0 && m_i32FallHold == 0 && c.groundAhead > 0) {
            m_i32FallHold = kHold;
        }
    }
    return classify(a, m_History.profileRange, s);
}
