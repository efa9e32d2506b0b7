// Geometry and validity operations of the map matcher.
#include "zel/pos/vp/vpplutil.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/records/vpplfldata.h"
#include "zel/pos/vp/vpplsegment.h"
#include "utlist.h"

namespace {

// Does the matcher's planar geometry on integer positions in 1e-5 degree and headings in
// millidegrees. A step of longitude shrinks with latitude, so code that mixes the two axes scales
// longitude by the cosine of the latitude and divides by it on the way back. The search area is
// built in two steps: half sizes come from a radius or from the information matrix, then setRect
// turns them into saturated bounds. Apart from the two rectangles kept in the PL, results go to
// the caller through return values and output pointers.
constexpr int32_t kMaxLon = 18000000;
constexpr int32_t kMaxLat = 9000000;
constexpr double kRadToHeading = 57295.77951;
// Centimetres to 1e-5 degree of latitude, and back.
// Scale of the position's 2-sigma-like search ellipse.
constexpr float kSigmaScale = 2.44744f;

const char* const kTxtSamePoints = "No vector PQ - same points";

// A rectangle half size truncated to an i32, saturating where it would not fit.
int32_t truncHalfSize(double x)
{
    // The negated comparison also catches NaN, which fails every ordered comparison and would be
    // undefined in the cast below; it becomes 0.
    if (!(x > -2147483648.0)) {
        return std::isnan(x) ? 0 : std::numeric_limits<int32_t>::min();
    }
    if (x >= 2147483647.0) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(x);
}

int32_t clampToInt(int64_t v)
{
    if (v > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    if (v < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(v);
}

// centre ± half sizes, with the bounds saturated at the i32 range.
void setRect(int32_t* pRect, int32_t i32Lon, int32_t i32Lat, int32_t i32HalfLon, int32_t i32HalfLat)
{
    // The order is min lon, min lat, max lon, max lat. The sums need 64 bits because a half size
    // may already be saturated: 1000000 + 2147483647 does not fit an i32 and is cut to 2147483647.
    pRect[0] = clampToInt(static_cast<int64_t>(i32Lon) - i32HalfLon);
    pRect[1] = clampToInt(static_cast<int64_t>(i32Lat) - i32HalfLat);
    pRect[2] = clampToInt(static_cast<int64_t>(i32Lon) + i32HalfLon);
    pRect[3] = clampToInt(static_cast<int64_t>(i32Lat) + i32HalfLat);
}

struct HalfSizes {
    double lon;
    double lat;
};

HalfSizes fromRadius(int32_t i32Radius, double c)
{
    const double lat = i32Radius * VP_FIXED_PER_CM;
    // With a cosine of 0.5 the longitude half size is twice the latitude one, covering the same
    // ground distance. Near a pole the quotient would blow up, so longitude gets 0 instead.
    return {std::fabs(c) <= VP_DBL_EPSILON ? 0.0 : lat / c, lat};
}

// Half sizes of the search area of a valid DR position from its information matrix.
HalfSizes fromInformation(const PL* pPL, const PLFLData* pData, double c)
{
    const double i0 = pData->drInfo[0];
    const double i1 = pData->drInfo[1];
    const double i2 = pData->drInfo[2];
    // Inverting a symmetric 2x2 matrix puts i2 / det and i0 / det on the diagonal, which is why
    // the latitude sigma below is taken from i2 and the longitude sigma from i0. A determinant
    // near zero has no usable inverse, and the plain radius is used.
    const double det = i0 * i2 - (c * i1) * (c * i1);
    if (std::fabs(det) <= VP_DBL_EPSILON) {
        return fromRadius(pData->searchRadius, c);
    }
    const float sigmaLat = std::sqrt(static_cast<float>(i2 / det)) * kSigmaScale;
    const float sigmaLon = std::sqrt(static_cast<float>(i0 / det)) * kSigmaScale;
    // A sigma that is not a number (a covariance that is not positive definite) counts as none.
    if (!(sigmaLat > VP_DBL_EPSILON) || !(sigmaLon > VP_DBL_EPSILON)) {
        HalfSizes h = fromRadius(pData->searchRadius, c);
        if (std::fabs(c) <= VP_DBL_EPSILON) {
            h.lon = sigmaLon;
        }
        return h;
    }
    if (std::fabs(c) <= VP_DBL_EPSILON) {
        return {sigmaLon, pData->searchRadius * VP_FIXED_PER_CM};
    }
    const double maxRadius = pPL->maxSearchRadius;
    HalfSizes h{sigmaLon, sigmaLat};
    if (sigmaLat * VP_CM_PER_FIXED > maxRadius) {
        h.lat = maxRadius * VP_FIXED_PER_CM;
    }
    // The cap is a ground distance, so the longitude sigma is multiplied by the cosine before the
    // comparison and the capped value is divided by it again. Each axis is capped on its own.
    if (sigmaLon * c * VP_CM_PER_FIXED > maxRadius) {
        h.lon = maxRadius * VP_FIXED_PER_CM / c;
    }
    return h;
}

}  // namespace

int vpplIsPositionValid(const FLPositionInfo* pPosition, int iCheckCovariance)
{
    if (pPosition->i32Lon < -kMaxLon || pPosition->i32Lon > kMaxLon || pPosition->i32Lat < -kMaxLat ||
        pPosition->i32Lat > kMaxLat) {
        return 0;
    }
    if (iCheckCovariance == 0) {
        return 1;
    }
    // A symmetric 2x2 matrix is positive definite when its diagonal and its determinant are
    // positive. The off-diagonal terms must be exactly equal, and a NaN there fails that
    // comparison too.
    const double* cov = pPosition->adCovariance;
    const bool bValid = cov[0] > 0.0 && cov[3] > 0.0 && !std::isnan(cov[0]) && !std::isnan(cov[3]) &&
                        cov[1] == cov[2] && cov[0] * cov[3] - cov[1] * cov[1] > 0.0;
    return bValid ? 1 : 0;
}

int32_t vpplHeadingDiffAbs(int32_t a, int32_t b)
{
    // Headings 350000 and 10000 differ by 340000, which folds to 20000. One fold is enough only
    // while both inputs lie within the same full turn.
    const int32_t d = std::abs(a - b);
    return d <= VP_HEADING_HALF ? d : VP_HEADING_FULL - d;
}

int32_t vpplHeadingDiffSigned(int32_t i32Start, int32_t i32End)
{
    const int32_t d = i32End - i32Start;
    if (std::abs(d) <= VP_HEADING_HALF) {
        return d;
    }
    // From 350000 to 10000 the raw difference is -340000 and the result is +20000; the opposite
    // direction gives -20000. A positive result means the heading value increases through the
    // wrap.
    return d <= 0 ? VP_HEADING_FULL - std::abs(d) : std::abs(d) - VP_HEADING_FULL;
}

int32_t vpHeadingfromLongLat(float fCosLat, const VPFixedLatLon_t* pP, const VPFixedLatLon_t* pQ,
                             int32_t i32Direction, int32_t* pHeading)
{
    int32_t i32Bearing = VP_INVALID_VALUE;
    if (pP->i32Lat != pQ->i32Lat || pP->i32Lon != pQ->i32Lon) {
        const auto dy = static_cast<float>(static_cast<int64_t>(pQ->i32Lat) - pP->i32Lat);
        const float dx = static_cast<float>(static_cast<int64_t>(pQ->i32Lon) - pP->i32Lon) * fCosLat;
        const double alpha = vpAtan2(dy, dx);
        const auto f = static_cast<int32_t>(alpha * kRadToHeading);
        // The arctangent counts counter-clockwise from east, a bearing clockwise from north. Due
        // south has f = -90000 and gives 180000; f = 135000, north-west, would give -45000 with
        // the first form, so the second adds a full turn and yields 315000.
        i32Bearing = f <= VP_HEADING_QUARTER ? VP_HEADING_QUARTER - f : 5 * VP_HEADING_QUARTER - f;
        if (i32Direction == 1) {
            // Reversing stays within one turn: 270000 becomes 90000, and exactly 180000 becomes 0.
            // Equal points never get here, so the invalid value is not shifted.
            i32Bearing = i32Bearing > VP_HEADING_HALF - 1 ? i32Bearing - VP_HEADING_HALF : i32Bearing + VP_HEADING_HALF;
        }
    }
    if (pHeading != nullptr) {
        *pHeading = i32Bearing;
    }
    return i32Bearing;
}

int vpplProjectPointOnVector(double dCosLat, const VPFixedLonLat_t* pP, const VPFixedLonLat_t* pQ, int32_t i32Length,
                             const VPFixedLonLat_t* pR, VPFixedLonLat_t* pFoot, int32_t* pAlong)
{
    if (pP->i32Lon == pQ->i32Lon && pP->i32Lat == pQ->i32Lat) {
        return VP_ERR_SET(nullptr, UT_ERR_SEV_ERROR, VP_ERR_VALUE, kTxtSamePoints);
    }
    const auto dx = static_cast<int32_t>((pQ->i32Lon - pP->i32Lon) * dCosLat);
    const int32_t dy = pQ->i32Lat - pP->i32Lat;
    const auto rx = static_cast<int32_t>((pR->i32Lon - pP->i32Lon) * dCosLat);
    const int32_t ry = pR->i32Lat - pP->i32Lat;
    // The products are taken in 64 bits: long vectors would overflow 32.
    const int64_t dot = static_cast<int64_t>(ry) * dy + static_cast<int64_t>(rx) * dx;
    const int64_t norm = static_cast<int64_t>(dx) * dx + static_cast<int64_t>(dy) * dy;
    // Distinct points can still give a zero vector: a longitude difference of 1 at cosine 0.5
    // truncates to 0. This second test keeps the division below from seeing a zero norm.
    if (norm == 0) {
        return VP_ERR_SET(nullptr, UT_ERR_SEV_ERROR, VP_ERR_VALUE, kTxtSamePoints);
    }
    // The fraction of PQ at which the foot lies. It is not limited to 0..1, so the foot may fall
    // before P or beyond Q and the along-distance may be negative or exceed the length. For P (0,
    // 0), Q (1000, 0), R (500, 300) as lon, lat and cosine 0.5, dot is 125000, norm 250000 and g
    // 0.5, so the foot is at longitude 500.
    const double g = static_cast<double>(dot) / static_cast<double>(norm);
    pFoot->i32Lon = pP->i32Lon + static_cast<int32_t>(dx * g / dCosLat);
    pFoot->i32Lat = pP->i32Lat + static_cast<int32_t>(dy * g);
    *pAlong = static_cast<int32_t>(i32Length * g);
    return 0;
}

int vpplUpdateBoundingRect(PL* pPL, const PLFLData* pData, double dCosLat, int32_t* pChanged)
{
    *pChanged = 0;
    int32_t i32Lon = 0;
    int32_t i32Lat = 0;
    HalfSizes half{};
    if (pData->drPosValid != 0) {
        i32Lon = pData->drPosCopy[0];
        i32Lat = pData->drPosCopy[1];
        half = fromInformation(pPL, pData, dCosLat);
    } else {
        // Without a dead-reckoned position or a stored centre there is nothing to centre on; both
        // rectangles stay as they were and no change is reported.
        if (pPL->searchCentre.ui8Valid == 0) {
            return 0;
        }
        i32Lon = pPL->searchCentre.i32Lon;
        i32Lat = pPL->searchCentre.i32Lat;
        half = fromRadius(pData->searchRadius, dCosLat);
    }
    int32_t* pRequired = pPL->requiredRect;
    const int32_t* pSearch = pPL->searchRect;
    setRect(pRequired, i32Lon, i32Lat, truncHalfSize(half.lon), truncHalfSize(half.lat));
    const bool bOutside = pRequired[0] < pSearch[0] || pRequired[1] < pSearch[1] || pRequired[2] > pSearch[2] ||
                          pRequired[3] > pSearch[3];
    // The search rectangle is built from the maximum radius and kept while the required one still
    // fits inside, so small movements do not report a change. This function only reads
    // prevRectUpdated.
    if (pPL->prevRectUpdated == 0 || bOutside) {
        *pChanged = 1;
        const double m = pPL->maxSearchRadius * VP_FIXED_PER_CM;
        setRect(pPL->searchRect, i32Lon, i32Lat, truncHalfSize(m / dCosLat), truncHalfSize(m));
    }
    return 0;
}

int vpDBSegGetCommonNode(const PLSegment* pA, const PLSegment* pB, int* pNodeA, int* pNodeB)
{
    static const int kPairs[4][2] = {{PL_NODE_LEFT, PL_NODE_LEFT},
                                     {PL_NODE_LEFT, PL_NODE_RIGHT},
                                     {PL_NODE_RIGHT, PL_NODE_LEFT},
                                     {PL_NODE_RIGHT, PL_NODE_RIGHT}};
    // The first match wins, so two segments that share both nodes report the earliest matching
    // pair in the table, with left to left tried first.
    for (const auto& pair : kPairs) {
        if (pA->nodeId[pair[0]] == pB->nodeId[pair[1]]) {
            *pNodeA = pair[0];
            *pNodeB = pair[1];
            return 1;
        }
    }
    return 0;
}

int vpPLSegmentIntersectsSRectangle(const PLSegment* pSegment, int32_t* pFlag, const int32_t* pRect)
{
    *pFlag = 0;
    const int32_t n = utListSize(pSegment->subSegList);
    if (n < 0) {
        return VP_ERR_TRACE(nullptr, n, "utListSize Failed");
    }
    // List positions start at 1. The test looks at shape points, edges included, and not at the
    // lines between them.
    for (int32_t i = 1; i <= n; ++i) {
        void* pItem = nullptr;
        const int32_t i32Result = utListGetItem(pSegment->subSegList, i, &pItem);
        if (i32Result < 0) {
            return VP_ERR_TRACE(nullptr, i32Result, "utListGetItem failed");
        }
        const auto* p = static_cast<const PLSubSeg*>(pItem);
        if (p->longitude >= pRect[0] && p->longitude <= pRect[2] && p->latitude >= pRect[1] &&
            p->latitude <= pRect[3]) {
            *pFlag = 1;
            break;
        }
    }
    return 0;
}
