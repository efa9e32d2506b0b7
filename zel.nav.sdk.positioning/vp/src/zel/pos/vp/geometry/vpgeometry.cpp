// Engine geometry helpers: conversions, folding, flat-earth distances and the trigonometric tables.
#include "zel/pos/vp/geometry/vpgeometry.h"

#include <cmath>
#include <limits>

namespace {

constexpr int kCosUnitsPerDegree = 128;
constexpr int kCosHalfTurn = 23040;     // 180 x 128
constexpr int kCosFullTurn = 46080;
constexpr int kCosQuarterTurn = 11520;
constexpr int kCosThreeQuarterTurn = 34560;
constexpr double kCosScale = 16777216.0;  // 2^24
constexpr int kCosLastEntry = 90;

constexpr int kAtanBands = 11;
constexpr int kAtanEntriesPerBand = 50;
constexpr float kAtanEpsilon = 1.1920929e-7f;  // 2^-23
// End of the last band: 102.3 + 102.4. Larger ratios have no table interval and are taken as a
// quarter turn.
constexpr double kAtanRatioLimit = 204.7;
// Band starts s_i = 0.1 (2^i - 1) and widths w_i = 0.1 2^i, as single-precision values.
constexpr float kAtanBandStart[kAtanBands] = {0.0f, 0.1f, 0.3f, 0.7f, 1.5f, 3.1f, 6.3f, 12.7f, 25.5f, 51.1f, 102.3f};
constexpr float kAtanBandWidth[kAtanBands] = {0.1f, 0.2f, 0.4f, 0.8f, 1.6f, 3.2f, 6.4f, 12.8f, 25.6f, 51.2f, 102.4f};

constexpr double kCmPerRad = VP_EARTH_RADIUS_CM;

// Cosine at whole degrees from 0 to 90, scaled by 2^24 and truncated toward zero. VP_PI is
// slightly above pi, so the entry for 60 degrees is 8388607 rather than 8388608, and the last
// entry is 0.
struct CosTable {
    int32_t entries[VP_COS_TABLE_SIZE];
    CosTable()
    {
        for (int k = 0; k < VP_COS_TABLE_SIZE; ++k) {
            entries[k] = static_cast<int32_t>(std::cos(k * VP_PI / 180.0) * kCosScale);
        }
    }
};

// Arctangents at 50 evenly spaced ratios per band. Each band starts where the previous one ends,
// so the entry after a band's last is the next band's first and interpolation can run across the
// border. The 551st entry closes the last band with a quarter turn.
struct AtanTable {
    double entries[VP_ATAN_TABLE_SIZE];
    AtanTable()
    {
        for (int i = 0; i < kAtanBands; ++i) {
            const double s = kAtanBandStart[i];
            const double w = kAtanBandWidth[i];
            for (int j = 0; j < kAtanEntriesPerBand; ++j) {
                entries[i * kAtanEntriesPerBand + j] = std::atan(s + j * w / kAtanEntriesPerBand);
            }
        }
        entries[VP_ATAN_TABLE_SIZE - 1] = VP_HALF_PI;
    }
};

// Converting an out-of-range double or a NaN to an integer is undefined in C++, so both are caught
// before the cast: NaN gives 0, and anything beyond the limits gives the nearest limit.
int32_t saturate(double x)
{
    if (!(x == x)) {
        return 0;
    }
    if (x >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (x <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(x);
}

// Table lookup with linear interpolation over 1/128 degree; a in [0, 11520].
double cosFromUnits(int a, bool bNegative)
{
    const int32_t* table = vpCosTable();
    const int k = a / kCosUnitsPerDegree;
    const int f = a % kCosUnitsPerDegree;
    const int32_t t = table[k];
    // Entry 90 has no successor to read. It is reached only with a = 11520, where f is 0, so the
    // delta chosen here does not affect the result.
    const int32_t delta = (k == kCosLastEntry) ? t : t - table[k + 1];
    // The table falls from 0 to 90 degrees, so delta is not negative and the product stays well
    // within 32 bits. The shift by 7 divides by the 128 units of a degree: at 60.5 degrees k is
    // 60, f is 64 and half of delta is subtracted.
    const uint32_t product = static_cast<uint32_t>(delta) * static_cast<uint32_t>(f);
    const int32_t v = t - static_cast<int32_t>(product >> 7);
    const double result = v / kCosScale;
    return bNegative ? -result : result;
}

// The angle in 1/128 degree folded into [0, 46080).
int angleUnits(float x)
{
    // The product is rounded to single precision before the division in double. Reordering or
    // widening this step can change the unit chosen and so the result.
    const float product = x * static_cast<float>(kCosHalfTurn);
    const double units = static_cast<double>(product) / VP_PI;
    int a = saturate(units) % kCosFullTurn;
    // The remainder keeps the sign of the angle, so -11520 units (-90 degrees) become 34560 (270
    // degrees).
    if (a < 0) {
        a += kCosFullTurn;
    }
    return a;
}

}  // namespace

const int32_t* vpCosTable()
{
    // A function-local static is filled on the first call and only once, even with several
    // threads. The create functions merely bring that moment forward.
    static const CosTable table;
    return table.entries;
}

const double* vpAtan2Table()
{
    static const AtanTable table;
    return table.entries;
}

int vpCosTb_CreateFixedPt(const utUtilities_t*)
{
    (void)vpCosTable();
    return 0;
}

int vpAtan2Tb_Create(const utUtilities_t*)
{
    (void)vpAtan2Table();
    return 0;
}

int vpCosTb_DestroyFixedPt()
{
    return 0;
}

int vpAtan2Tb_Destroy()
{
    return 0;
}

// 2.5 gives 3 and -2.5 gives -3; the cast behind it truncates toward zero, so the half has to be
// added away from zero.
int32_t vpRoundHalfAway(double x)
{
    return saturate(x < 0.0 ? x - 0.5 : x + 0.5);
}

double vpFixedPointToRad(int32_t i32Fixed)
{
    return i32Fixed * VP_FIXED_TO_RAD;
}

int32_t vpRadToFixedPoint(double dRad)
{
    return vpRoundHalfAway(dRad * VP_RAD_TO_FIXED);
}

double vpHeadingToRad(int32_t i32Heading)
{
    return i32Heading * VP_HEADING_TO_RAD;
}

int32_t vpRadToHeading(double dRad)
{
    return vpRoundHalfAway(dRad * VP_RAD_TO_HEADING);
}

// Adds or subtracts a single turn, so the input must lie within one turn of the range: 7.0 gives
// about 0.717, but 14.0 gives about 7.717. Exactly VP_TWO_PI is returned unchanged.
double vpNormalizeAngle2Pi(double x)
{
    if (x < 0.0) {
        return x + VP_TWO_PI;
    }
    if (x > VP_TWO_PI) {
        return x - VP_TWO_PI;
    }
    return x;
}

double vpNormalizeAnglePi(double x)
{
    if (x > VP_PI) {
        return x - VP_TWO_PI;
    }
    if (x < -VP_PI) {
        return x + VP_TWO_PI;
    }
    return x;
}

// Both ends are kept, so 360000 stays 360000 and does not become 0, while -1 becomes 359999. Code
// that compares headings has to treat 0 and 360000 as the same direction.
int32_t vpNormalizeHeading360(int32_t a)
{
    if (a < 0) {
        return a + VP_HEADING_FULL;
    }
    if (a > VP_HEADING_FULL) {
        return a - VP_HEADING_FULL;
    }
    return a;
}

int32_t vpNormalizeHeading180(int32_t a)
{
    if (a > VP_HEADING_HALF) {
        return a - VP_HEADING_FULL;
    }
    if (a < -VP_HEADING_HALF) {
        return a + VP_HEADING_FULL;
    }
    return a;
}

double vpFlatEarthDistance(double dLat1, double dLon1, double dLat2, double dLon2)
{
    const double dNorth = (dLat1 - dLat2) * kCmPerRad;
    // The east scale uses the latitude of the first position only, so swapping the two positions
    // can change the result slightly.
    const double dEast = (dLon1 - dLon2) * kCmPerRad * vpCos(static_cast<float>(dLat1));
    return std::sqrt(dNorth * dNorth + dEast * dEast);
}

namespace {
// Distance between two integer positions: the differences first, then the scaling.
double fixedDistance(int32_t i32Lat1, int32_t i32Lon1, int32_t i32Lat2, int32_t i32Lon2)
{
    // The subtraction is done in 64 bits because the difference of two int32 values may not fit in
    // 32. One unit of latitude comes to about 111.32 cm.
    const double dNorth =
        static_cast<double>(static_cast<int64_t>(i32Lat1) - i32Lat2) * VP_FIXED_TO_RAD * kCmPerRad;
    const double dEast = static_cast<double>(static_cast<int64_t>(i32Lon1) - i32Lon2) * VP_FIXED_TO_RAD * kCmPerRad *
                         vpCos(static_cast<float>(vpFixedPointToRad(i32Lat1)));
    return std::sqrt(dNorth * dNorth + dEast * dEast);
}
}  // namespace

// Rounds to nearest only for values that are not negative, which holds for the square roots passed
// in here: 110.7 becomes 111.
int32_t vpRoundDistance(double d)
{
    return saturate(d + 0.5);
}

uint32_t vpGeoDistanceLonLat(const VPFixedLonLat_t* pA, const VPFixedLonLat_t* pB)
{
    return static_cast<uint32_t>(vpRoundDistance(fixedDistance(pA->i32Lat, pA->i32Lon, pB->i32Lat, pB->i32Lon)));
}

int32_t vpGeoDistanceLatLon(const VPFixedLatLon_t* pA, const VPFixedLatLon_t* pB)
{
    return vpRoundDistance(fixedDistance(pA->i32Lat, pA->i32Lon, pB->i32Lat, pB->i32Lon));
}

VPFixedLatLon3_t vpLonLatToLatLon(const VPFixedLonLat_t* pLonLat)
{
    return VPFixedLatLon3_t{pLonLat->i32Lat, pLonLat->i32Lon, 0};
}

VPFixedLatLon3_t vpRecordLonLatToLatLon(const int32_t* pRecord)
{
    return VPFixedLatLon3_t{pRecord[2], pRecord[1], 0};
}

// Folds the angle into the first quarter turn and restores the sign afterwards. For 120 degrees,
// 15360 units fall in quarter 1, fold to 7680 (60 degrees) and give about -0.5.
double vpCos(float x)
{
    int a = angleUnits(x);
    bool bNegative = false;
    switch (a / kCosQuarterTurn) {
    case 0:
        break;
    case 1:
        a = kCosHalfTurn - a;
        bNegative = true;
        break;
    case 2:
        a = a - kCosHalfTurn;
        bNegative = true;
        break;
    default:
        a = kCosFullTurn - a;
        break;
    }
    return cosFromUnits(a, bNegative);
}

// Uses the cosine table through sin(x) = cos(90 degrees - x): 30 degrees is 3840 units, which
// become 7680, the cosine of 60 degrees. In the last two quarters the sine is negative.
double vpSin(float x)
{
    int a = angleUnits(x);
    bool bNegative = false;
    switch (a / kCosQuarterTurn) {
    case 0:
        a = kCosQuarterTurn - a;
        break;
    case 1:
        a = a - kCosQuarterTurn;
        break;
    case 2:
        a = kCosThreeQuarterTurn - a;
        bNegative = true;
        break;
    default:
        a = a - kCosThreeQuarterTurn;
        bNegative = true;
        break;
    }
    return cosFromUnits(a, bNegative);
}

double vpAtan2(float y, float x)
{
    // Handles the x axis before the division. When both arguments are practically zero the result
    // is 0.
    if (std::fabs(y) <= kAtanEpsilon) {
        if (x > -kAtanEpsilon) {
            return 0.0;
        }
        if (-x > kAtanEpsilon) {
            return VP_PI;
        }
    }
    if (std::fabs(x) <= kAtanEpsilon) {
        if (y > kAtanEpsilon) {
            return VP_HALF_PI;
        }
        if (-y > kAtanEpsilon) {
            return -VP_HALF_PI;
        }
    }
    const float r = std::fabs(y / x);
    const double* table = vpAtan2Table();
    double base = VP_HALF_PI;
    // Written as a negated comparison so that a NaN ratio also enters this branch, where the clamp
    // below turns it into position 0.
    if (!(static_cast<double>(r) > kAtanRatioLimit)) {
        int band = 0;
        // Searches from the widest band down for the first start below the ratio. A ratio of 1
        // lands in band 3, starting at 0.7, at position ((1 - 0.7) / 0.8 + 3) * 50, about 168.75,
        // so the result lies three quarters of the way from entry 168 to 169.
        for (int i = kAtanBands - 1; i > 0; --i) {
            if (r > kAtanBandStart[i]) {
                band = i;
                break;
            }
        }
        const double p = band == 0 ? (static_cast<double>(r) / kAtanBandWidth[0]) * kAtanEntriesPerBand
                                   : ((static_cast<double>(r) - kAtanBandStart[band]) / kAtanBandWidth[band] + band) *
                                         kAtanEntriesPerBand;
        const double pClamped = p >= 0.0 ? p : 0.0;  // also catches a ratio that is not a number
        const int m = static_cast<int>(std::floor(pClamped));
        // A ratio at the very end of the last band can reach position 550, where entry m + 1 would
        // be past the table.
        if (m >= VP_ATAN_TABLE_SIZE - 1) {
            base = table[VP_ATAN_TABLE_SIZE - 1];
        } else {
            base = table[m] + (table[m + 1] - table[m]) * (pClamped - m);
        }
    }
    // The table gives an angle between 0 and a quarter turn from the absolute ratio, so the signs
    // of y and x now select the quadrant. With both at -1 the base of pi/4 becomes -3pi/4.
    if (y < 0.0f && x > 0.0f) {
        return -base;
    }
    if (y < 0.0f && x < 0.0f) {
        return base - VP_PI;
    }
    if (y > 0.0f && x < 0.0f) {
        return VP_PI - base;
    }
    return base;
}
