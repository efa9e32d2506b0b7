// Map-matcher geometry: position validity, heading differences, bearings, projection and the
// search-rectangle update.
#include <gtest/gtest.h>

#include <cmath>

#include "vptestcontext.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplutil.h"

using namespace vp_test;

namespace {

// Checks the matcher's geometry helpers with small numbers that can be worked out by hand. The
// first tests call functions whose results depend only on their arguments: position validity,
// heading differences, bearings and projection. The later ones use a real matcher, because the
// search rectangle is stored in it and each update is judged against the one before. There a test
// builds a DR position with validAt or sets a search centre, runs the update, and reads the
// changed flag and the two rectangles. Coordinates are in 1/100000 degree, headings in 1/1000
// degree.
FLPositionInfo positionWith(int32_t lon, int32_t lat, double c0, double c1, double c2, double c3)
{
    FLPositionInfo p;
    p.i32Lon = lon;
    p.i32Lat = lat;
    p.adCovariance[0] = c0;
    p.adCovariance[1] = c1;
    p.adCovariance[2] = c2;
    p.adCovariance[3] = c3;
    return p;
}

// The limits themselves are valid, one unit more is not. With flag 0 the covariance is ignored, so
// the -1 entries do no harm. With flag 1 it must be symmetric and positive definite: {4, 2, 2, 1}
// fails because 4 × 1 - 2 × 2 = 0, and a NaN fails too.
TEST(PLGeometry, PositionRangeAndCovariance)
{
    const struct {
        int32_t lon, lat;
        int flag;
        double cov[4];
        int valid;
    } cases[] = {
        {18000000, -9000000, 0, {-1, -1, -1, -1}, 1},
        {18000001, 0, 0, {-1, -1, -1, -1}, 0},
        {-18000001, 0, 0, {-1, -1, -1, -1}, 0},
        {0, 9000001, 0, {-1, -1, -1, -1}, 0},
        {0, 0, 1, {4, 1, 1, 4}, 1},
        {0, 0, 1, {4, 1, 2, 4}, 0},
        {0, 0, 1, {4, 2, 2, 1}, 0},
        {0, 0, 1, {-1, -1, -1, -1}, 0},
        {0, 0, 1, {4, 0, 0, std::nan("")}, 0},
    };
    for (const auto& c : cases) {
        const FLPositionInfo p = positionWith(c.lon, c.lat, c.cov[0], c.cov[1], c.cov[2], c.cov[3]);
        EXPECT_EQ(c.valid, vpplIsPositionValid(&p, c.flag)) << c.lon << " " << c.lat << " " << c.cov[1];
    }
}

// The signed result is the second heading minus the first, taken the short way round: from 350000
// to 10000 is 20000, not -340000. A half turn has no short way and keeps the sign of the plain
// subtraction.
TEST(PLGeometry, HeadingDifferences)
{
    EXPECT_EQ(20000, vpplHeadingDiffAbs(10000, 350000));
    EXPECT_EQ(20000, vpplHeadingDiffAbs(350000, 10000));
    EXPECT_EQ(20000, vpplHeadingDiffSigned(350000, 10000));
    EXPECT_EQ(-20000, vpplHeadingDiffSigned(10000, 350000));
    EXPECT_EQ(180000, vpplHeadingDiffSigned(0, 180000));
    EXPECT_EQ(-180000, vpplHeadingDiffSigned(180000, 0));
    EXPECT_EQ(-90000, vpplHeadingDiffSigned(90000, 0));
}

// These points hold latitude first, unlike those of the projection test. A fourth argument of 1
// gives the opposite bearing, so east becomes 270000 and south 0. Two equal points have no
// bearing, and both the return value and the output report that as invalid.
TEST(PLGeometry, BearingOfTwoPoints)
{
    const VPFixedLatLon_t p{4800000, 1100000};
    const VPFixedLatLon_t north{4800100, 1100000};
    const VPFixedLatLon_t east{4800000, 1100100};
    const VPFixedLatLon_t south{4799900, 1100000};
    int32_t heading = 0;
    EXPECT_EQ(0, vpHeadingfromLongLat(1.0f, &p, &north, 0, &heading));
    EXPECT_EQ(0, heading);
    EXPECT_EQ(90000, vpHeadingfromLongLat(1.0f, &p, &east, 0, &heading));
    EXPECT_EQ(270000, vpHeadingfromLongLat(1.0f, &p, &east, 1, &heading));
    EXPECT_EQ(180000, vpHeadingfromLongLat(1.0f, &p, &south, 0, &heading));
    EXPECT_EQ(0, vpHeadingfromLongLat(1.0f, &p, &south, 1, &heading));
    EXPECT_EQ(VP_INVALID_VALUE, vpHeadingfromLongLat(1.0f, &p, &p, 0, &heading));
    EXPECT_EQ(VP_INVALID_VALUE, heading);
}

// The foot is not limited to the vector. With PQ 100 units long and given as 1000, a point 150
// units along yields 1500 and one 50 units behind P yields -500.
TEST(PLGeometry, ProjectionOntoAVector)
{
    UnlistedErrors unlisted;
    const VPFixedLonLat_t p{1100000, 4800000};
    const VPFixedLonLat_t q{1100100, 4800000};
    const VPFixedLonLat_t beyond{1100150, 4800020};
    VPFixedLonLat_t foot{0, 0};
    int32_t along = 0;
    EXPECT_EQ(0, vpplProjectPointOnVector(1.0, &p, &q, 1000, &beyond, &foot, &along));
    EXPECT_EQ(1100150, foot.i32Lon);
    EXPECT_EQ(4800000, foot.i32Lat);
    EXPECT_EQ(1500, along);
    const VPFixedLonLat_t behind{1099950, 4799990};
    EXPECT_EQ(0, vpplProjectPointOnVector(1.0, &p, &q, 1000, &behind, &foot, &along));
    EXPECT_EQ(-500, along);

    // Marker values, to show that a failed projection leaves the outputs untouched.
    foot = {7, 7};
    along = 7;
    EXPECT_EQ(VP_ERR_VALUE, NumberOf(vpplProjectPointOnVector(1.0, &p, &p, 1000, &beyond, &foot, &along)));
    EXPECT_EQ(7, foot.i32Lon);
    EXPECT_EQ(7, along);
    ASSERT_FALSE(UnlistedErrors::entries().empty());
    EXPECT_EQ("No vector PQ - same points", UnlistedErrors::entries().back().text);
}

// Keeps one matcher per test, since requiredRect, searchRect and prevRectUpdated carry over from
// one update to the next.
class SearchRect : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, vpPLCreate(&pl, &ctx.utilities, nullptr, nullptr)); }
    void TearDown() override { EXPECT_EQ(0, vpPLDestroy(&pl)); }

    // A valid DR position at (lon, lat) whose information matrix is that of σ² = var in both axes.
    PLFLData validAt(int32_t lon, int32_t lat, float var)
    {
        PLFLData d;
        d.drPosValid = 1;
        d.drPosCopy[0] = lon;
        d.drPosCopy[1] = lat;
        d.drInfo[0] = 1.0f / var;
        d.drInfo[1] = 0.0f;
        d.drInfo[2] = 1.0f / var;
        return d;
    }

    VPTestContext ctx;
    PL pl{nullptr};
};

TEST_F(SearchRect, FirstUpdateStoresTheMaximalRectangle)
{
    const PLFLData d = validAt(1100000, 4800000, 100.0f);
    int32_t changed = 0;
    EXPECT_EQ(0, vpplUpdateBoundingRect(&pl, &d, 1.0, &changed));
    EXPECT_EQ(1, changed);
    // σ = 10 × 2.44744 → 24 in both axes.
    EXPECT_EQ(1100000 - 24, pl.requiredRect[0]);
    EXPECT_EQ(4800000 + 24, pl.requiredRect[3]);
    // maxSearchRadius 10000 cm → 89 units.
    EXPECT_EQ(1100000 - 89, pl.searchRect[0]);
    EXPECT_EQ(4800000 - 89, pl.searchRect[1]);
    EXPECT_EQ(1100000 + 89, pl.searchRect[2]);
    EXPECT_EQ(4800000 + 89, pl.searchRect[3]);
}

// The required area reaches 24 units from the position, the stored rectangle 89 from its centre.
// After a shift of 50 the need is 74 and still fits; after 100 it is 124, so the rectangle is
// centred anew.
TEST_F(SearchRect, ChangeOnlyWhenTheRequiredAreaLeavesTheRectangleOrThePreviousCycleDidNotUpdate)
{
    PLFLData d = validAt(1100000, 4800000, 100.0f);
    int32_t changed = 0;
    vpplUpdateBoundingRect(&pl, &d, 1.0, &changed);
    pl.prevRectUpdated = 1;
    d.drPosCopy[0] += 50;
    vpplUpdateBoundingRect(&pl, &d, 1.0, &changed);
    EXPECT_EQ(0, changed);
    EXPECT_EQ(1100000 - 89, pl.searchRect[0]);
    d.drPosCopy[0] += 50;
    vpplUpdateBoundingRect(&pl, &d, 1.0, &changed);
    EXPECT_EQ(1, changed);
    EXPECT_EQ(1100100 - 89, pl.searchRect[0]);

    // Position and rectangle still match here, so the cleared flag alone causes the reported
    // change.
    pl.prevRectUpdated = 0;
    vpplUpdateBoundingRect(&pl, &d, 1.0, &changed);
    EXPECT_EQ(1, changed);
}

// The variance of 1.0e6 gives σ = 1000, far beyond the 89 units of the maximal radius, so 89
// applies. The longitude extent is divided by the factor 0.5 and becomes 179; it is rounded only
// after the division, otherwise it would be 178.
TEST_F(SearchRect, LargeUncertaintyIsCappedByTheMaximalRadius)
{
    const PLFLData d = validAt(1100000, 4800000, 1.0e6f);
    int32_t changed = 0;
    vpplUpdateBoundingRect(&pl, &d, 0.5, &changed);
    EXPECT_EQ(4800000 - 89, pl.requiredRect[1]);
    EXPECT_EQ(1100000 - 179, pl.requiredRect[0]);
}

TEST_F(SearchRect, WithoutDRPositionTheSearchCentreAndRadiusDecide)
{
    // No valid DR position is set and the search centre is not yet valid, so the first update has
    // nothing to centre on. It must clear the changed flag, preset to 1, and leave the stored
    // rectangle alone.
    PLFLData d;
    d.searchRadius = 7500;
    int32_t changed = 1;
    pl.searchRect[0] = 5;
    EXPECT_EQ(0, vpplUpdateBoundingRect(&pl, &d, 1.0, &changed));
    EXPECT_EQ(0, changed);
    EXPECT_EQ(5, pl.searchRect[0]);

    pl.searchCentre.ui8Valid = 1;
    pl.searchCentre.i32Lon = 1000000;
    pl.searchCentre.i32Lat = 5000000;
    vpplUpdateBoundingRect(&pl, &d, 1.0, &changed);
    EXPECT_EQ(1, changed);
    // 7500 cm at roughly 111 cm per unit are 67 units, rounded down.
    EXPECT_EQ(1000000 - 67, pl.requiredRect[0]);
    EXPECT_EQ(5000000 + 67, pl.requiredRect[3]);
}

TEST_F(SearchRect, ACovarianceThatIsNotPositiveDefiniteFallsBackToTheRadius)
{
    PLFLData d = validAt(1100000, 4800000, 100.0f);
    // A negative diagonal entry allows no σ to be derived. The position is still used as the
    // centre, but the extent comes from the search radius: 67 units instead of 24.
    d.drInfo[0] = -1.0f;
    d.searchRadius = 7500;
    int32_t changed = 0;
    vpplUpdateBoundingRect(&pl, &d, 1.0, &changed);
    EXPECT_EQ(1, changed);
    EXPECT_EQ(4800000 - 67, pl.requiredRect[1]);
}

}  // namespace
