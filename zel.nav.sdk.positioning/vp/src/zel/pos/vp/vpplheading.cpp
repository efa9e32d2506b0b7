// PLHeadingRecord: the heading ring, its window statistics and the turn accumulator; the keyed
// counter table.
#include "zel/pos/vp/vpplheading.h"

#include <cmath>
#include <cstdlib>

#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/records/vpplfldata.h"
#include "zel/pos/vp/vpplutil.h"

using zel::pos::vp::TurnInfoProbe;

namespace {

// Standard deviation (degrees) below which the window counts as steady, and the speed (cm/s)
// above which it may.
constexpr double kSteadyStdDeg = 0.7;
constexpr int32_t kSteadySpeed = 100;

uint64_t nextIndex(uint64_t i)
{
    return (i + 1) % PL_HEADING_RING_SIZE;
}

// Stores one heading and moves the ring on. Once the write index runs into the start index, the
// oldest entry is given up, and size stays at PL_HEADING_RING_SIZE.
void pushHeading(PLHeadingRecord* r, int32_t h)
{
    // Folding the upper half circle to negative values keeps headings around north close together:
    // 359000 becomes -1000, which averages to 0 with 1000.
    r->ring[r->writeIndex] = h > VP_HEADING_HALF ? h - VP_HEADING_FULL : h;
    r->writeIndex = nextIndex(r->writeIndex);
    if (r->writeIndex == r->startIndex) {
        r->startIndex = nextIndex(r->startIndex);
    }
    if (r->size < PL_HEADING_RING_SIZE) {
        ++r->size;
    }
}

void updateWindow(PLHeadingRecord* r)
{
    // The ring size is added before the 1 is taken off because the indices are unsigned: a write
    // index of 0 must give entry 9.
    const uint64_t newest = (r->writeIndex + PL_HEADING_RING_SIZE - 1) % PL_HEADING_RING_SIZE;
    uint64_t available = 0;
    if (r->size > 0) {
        available = (newest + PL_HEADING_RING_SIZE - r->readIndex) % PL_HEADING_RING_SIZE + 1;
        if (available > r->size) {
            available = r->size;
        }
    }
    const int32_t n = static_cast<int32_t>(available < PL_HEADING_WINDOW ? available : PL_HEADING_WINDOW);
    double sum = 0.0;
    double absSum = 0.0;
    double squareSum = 0.0;
    uint64_t index = r->readIndex;
    for (int32_t i = 0; i < n; ++i) {
        const double h = r->ring[index];
        sum += h;
        absSum += std::fabs(h);
        squareSum += h * h;
        index = nextIndex(index);
    }
    r->windowCount = n;
    if (n == 0) {
        r->windowMean = r->windowAbsSum = r->windowSquareSum = 0.0;
        r->windowVariance = r->windowStd = r->windowAbsMean = 0.0;
        return;
    }
    r->windowMean = sum / n;
    r->windowAbsMean = absSum / n;
    r->windowAbsSum = absSum;
    r->windowSquareSum = squareSum;
    // The spread is taken about the mean magnitude, so the sign flip of the folded headings at
    // 180° adds nothing: 179900 and -179900 have a spread of 0. The fabs keeps a rounding error
    // below zero away from the square root.
    const double spread = std::fabs(squareSum - n * r->windowAbsMean * r->windowAbsMean);
    r->windowVariance = n > 1 ? spread / (n - 1) : spread;
    r->windowStd = std::sqrt(r->windowVariance);
    // The window starts sliding only once it is full. The third push uses entries 0 to 2 and moves
    // readIndex to 1, so the fourth push uses entries 1 to 3.
    if (n == PL_HEADING_WINDOW && r->readIndex != newest) {
        r->readIndex = nextIndex(r->readIndex);
    }
}

void accumulate(PLHeadingRecord* r, int32_t h, const DRDeltaInfo* pDelta, bool bOnRoad)
{
    TurnInfoProbe& a = r->accumulator;
    // The factor 10 brings the DR heading change to the millidegrees in which turn is kept.
    const int32_t step = pDelta->i32HeadingChange * 10;
    a.distance += pDelta->i32Distance;
    a.turn += step;
    a.absTurn += std::abs(step);
    (bOnRoad ? a.turnOnRoad : a.turnOffRoad) += step;
    // The first sample after an init has no predecessor, so it only sets lastFlHeading and adds no
    // change.
    if (r->lastFlHeading != VP_INVALID_VALUE) {
        const int32_t d = vpplHeadingDiffSigned(r->lastFlHeading, h);
        a.flHeadingChange += d;
        a.absFlHeadingChange += std::abs(d);
    }
    r->lastFlHeading = h;
    ++a.steps;
    if (std::abs(a.maxStep) < std::abs(step)) {
        a.maxStep = step;
    }
    // A start stamp of 0 marks a fresh accumulator. The first step after a reset therefore sets
    // the start heading again, replacing the one closeTurn left.
    if (a.startStamp == 0) {
        a.startStamp = pDelta->i32TimeStamp;
        a.startHeading = h;
    }
}

// Closes the accumulator; true when the turn is nearer a non-zero multiple of 90° than 0.
bool closeTurn(PLHeadingRecord* r, int32_t h, int32_t i32Speed, const DRDeltaInfo* pDelta)
{
    TurnInfoProbe& a = r->accumulator;
    a.speed = i32Speed;
    a.meanHeading = r->windowMean;
    a.headingStd = r->windowStd;
    // The remainder of the division keeps the sign of the turn, so the other neighbouring multiple
    // lies a quarter below it for positive turns and a quarter above it for negative ones.
    const int32_t rest = a.turn % VP_HEADING_QUARTER;
    const int32_t other = a.turn >= 0 ? rest - VP_HEADING_QUARTER : rest + VP_HEADING_QUARTER;
    a.remainder = std::abs(other) < std::abs(rest) ? other : rest;
    a.direction = a.turn >= 0 ? 1 : 0;
    a.quarterTurns = a.turn / VP_HEADING_QUARTER;
    a.turnPerDistance = static_cast<double>(a.turn) / static_cast<double>(a.distance);
    bool bClosed = false;
    // With a turn of 88000 the remainder is -2000, so the turn closes. With 30000 the remainder
    // equals the turn, 0 is the nearest multiple and nothing is reported; a tie at 45000 also
    // stays open.
    if (a.turn != a.remainder) {
        a.endStamp = pDelta->i32TimeStamp;
        a.endHeading = h;
        r->lastTurn = a;
        bClosed = true;
    }
    // The accumulator restarts whether or not a turn was closed, so small heading changes do not
    // add up across steady stretches. The copy to lastTurn has to come before this.
    a = TurnInfoProbe();
    a.startHeading = h;
    a.direction = 2;
    return bClosed;
}

}  // namespace

void vpPLHeadingRecordInit(PLHeadingRecord* pRecord)
{
    pRecord->accumulator = TurnInfoProbe();
    pRecord->lastTurn = TurnInfoProbe();
    pRecord->windowMean = pRecord->windowAbsSum = pRecord->windowSquareSum = 0.0;
    pRecord->windowVariance = pRecord->windowStd = pRecord->windowAbsMean = 0.0;
    pRecord->windowCount = 0;
    pRecord->writeIndex = pRecord->startIndex = pRecord->size = pRecord->readIndex = 0;
    for (uint64_t i = 0; i < PL_HEADING_RING_SIZE; ++i) {
        pRecord->ring[i] = 0;
    }
    pRecord->lastFlHeading = VP_INVALID_VALUE;
}

bool vpPLHeadingIsSteady(const PLHeadingRecord* pRecord, int32_t i32Speed)
{
    // The deviation is in millidegrees, so 650 passes as 0.65°. The magnitude of the speed counts,
    // which lets reverse driving qualify.
    return pRecord->windowStd / 1000.0 < kSteadyStdDeg && std::abs(i32Speed) > kSteadySpeed;
}

bool vpPLHeadingRingUpdate(PLHeadingRecord* pRecord, const PLFLData* pData, const DRDeltaInfo* pDelta, bool bOnRoad)
{
    const int32_t h = pData->drHdg;
    pushHeading(pRecord, h);
    updateWindow(pRecord);
    accumulate(pRecord, h, pDelta, bOnRoad);
    const bool bReversing = pDelta->i32Distance < 0;
    // A negative distance ends the accumulation even if the headings are not steady, but a full
    // window is needed in both cases. closeTurn copies the mean and deviation, so updateWindow
    // must have run for this heading.
    if (pRecord->windowCount == PL_HEADING_WINDOW && (vpPLHeadingIsSteady(pRecord, pData->speed) || bReversing)) {
        return closeTurn(pRecord, h, pData->speed, pDelta);
    }
    return false;
}

// --- keyed counter table ------------------------------------------------------------------

namespace {

PLKeyCount* findCounted(PLKeyCountTable* pTable, int16_t key)
{
    for (PLKeyCount& entry : pTable->entries) {
        if (entry.count > 0 && entry.key == key) {
            return &entry;
        }
    }
    return nullptr;
}

// Counts one key: an entry counting it grows, else the first free or matching entry takes it.
bool countKey(PLKeyCountTable* pTable, int16_t key)
{
    if (PLKeyCount* pEntry = findCounted(pTable, key)) {
        ++pEntry->count;
        return true;
    }
    // This loop is reached only when no entry counts the key yet. Key 0 marks a free entry, so
    // with all five entries taken a new key is refused.
    for (PLKeyCount& entry : pTable->entries) {
        if (entry.key == 0 || entry.key == key) {
            entry.key = key;
            ++entry.count;
            return true;
        }
    }
    return false;
}

void uncountKey(PLKeyCountTable* pTable, int16_t key)
{
    if (PLKeyCount* pEntry = findCounted(pTable, key)) {
        // findCounted returns only entries with a positive count, so the count cannot drop below
        // 0. Clearing the key makes the entry available to countKey again.
        if (--pEntry->count == 0) {
            pEntry->key = 0;
        }
    }
}

}  // namespace

void vpPLKeyCountClear(PLKeyCountTable* pTable)
{
    for (PLKeyCount& entry : pTable->entries) {
        entry = PLKeyCount();
    }
}

int vpPLKeyCountAdd(PLKeyCountTable* pTable, int16_t k1, int16_t k2)
{
    const bool bFirst = k1 != 0 && countKey(pTable, k1);
    // Key 0 means no key, and a pair of equal keys counts once: (7, 7) raises the count of 7 by 1.
    // vpPLKeyCountRemove applies the same rule, so adding and removing a pair balance out.
    if (k2 == 0 || k2 == k1) {
        return 1;
    }
    const bool bSecond = countKey(pTable, k2);
    return bFirst || bSecond ? 1 : 0;
}

void vpPLKeyCountRemove(PLKeyCountTable* pTable, int16_t k1, int16_t k2)
{
    if (k1 != 0) {
        uncountKey(pTable, k1);
    }
    if (k2 != 0 && k2 != k1) {
        uncountKey(pTable, k2);
    }
}
