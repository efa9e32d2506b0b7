// The filter's map feedback: heading unwrap and fusion, the pull to the road heading, the
// covariance inflation without position feedback and the wheel-track learning from a curve.
#include <gtest/gtest.h>

#include <cmath>

#include "vptestcontext.h"
#include "zel/pos/vp/vpflparams.h"
#include "zel/pos/vp/vpkf.h"
#include "zel/pos/vp/vpplfeedback.h"

namespace {

// Headings in the filter are radians, while the integer headings of the feedback are thousandths
// of a degree: 5000 there reads back as 5.0 through headingDeg().
constexpr double kDeg = 3.14159265358979 / 180.0;

// Stub for the owner that vpKFCreate takes: each call with a result reports 1, and mode requests
// are dropped.
struct Owner : IKFOwner {
    int processMessage(const ISensorMessage&) override { return 1; }
    int beginCycle() override { return 1; }
    int endCycle() override { return 1; }
    void changeRequestedMode(uint32_t, bool, uint32_t) override {}
};

class KFFeedback : public ::testing::Test {
protected:
    // The parameters are copied before the first change because vpFLParams() hands out shared
    // state. gtest runs TearDown even after a failed assertion here, so the copy must already be
    // complete by then.
    void SetUp() override
    {
        saved = vpFLParams();
        vpFLParams().ui8PLFeedback = 1;
        ASSERT_EQ(0, vpKFCreate(&kf, &owner, &ctx.utilities, nullptr, deltas, &numDeltas));
        ASSERT_EQ(0, vpKFSetPosition(&kf, 3, 1100000, 4800000, 90000));
        kf.drPosition.dHeadingVariance = 0.01;
        for (double& c : kf.drPosition.adCovariance) {
            c = 0.0;
        }
        // Entries 0 and 3 are the diagonal of a 2x2 matrix; with the others at zero, a scale
        // factor can be read straight off either one.
        kf.drPosition.adCovariance[0] = kf.drPosition.adCovariance[3] = 10000.0;
    }
    void TearDown() override { vpFLParams() = saved; }

    double headingDeg() const { return kf.drPosition.dHeading / kDeg; }

    vp_test::VPTestContext ctx;
    VPFLParams_t saved{};
    KF kf;
    Owner owner;
    // The filter receives this array and the address of numDeltas at creation, so a test feeds it
    // wheel data by rewriting both in place. A count of 0 means no movement.
    DRDeltaInfo deltas[KF_DEFAULT_DELTA_CAPACITY] = {};
    int32_t numDeltas = 0;
    PLFeedback fb;
};

TEST_F(KFFeedback, AHeadingAcrossNorthIsUnwrappedAndFusedTowardsIt)
{
    kf.drPosition.dHeading = 359.0 * kDeg;
    fb.hdgKind = PL_FB_HDG_FUSE;
    fb.heading = 1000;
    // The divisor is the square of a thousandth of a degree in radians, so 0.01 rad² is restated
    // in the feedback's unit. Equal variances give 0.01 / (0.01 + 0.01) = 1/2.
    fb.hdgVar = 0.01 / 3.046174365e-10;  // the DR variance: gain 1/2
    fb.hdgWeight = 1.0;
    ASSERT_EQ(0, vpKFFeedback(&kf, &fb));
    // From 359 degrees, a heading of 1 degree is 358 away the long way round, so a full turn is
    // added: 1000 + 360000. Fusion then gives 359 + (361 - 359) / 2 = 360.
    EXPECT_EQ(361000, kf.i32HeadingResult);
    EXPECT_EQ(4, kf.i32HeadingCode);
    const double h = headingDeg();
    // Rounding may leave the result on either side of the wrap, so both ends of the range are
    // accepted.
    EXPECT_TRUE(h < 0.01 || h > 359.99) << h;  // halfway, at north
}

TEST_F(KFFeedback, TheRoadHeadingPullsTheDRHeadingJustBeyondIt)
{
    vpFLParams().i32DRSourceMode = 1;
    kf.drPosition.dHeading = 90.5 * kDeg;
    fb.hdgKind = PL_FB_HDG_FUSE;
    // With this heading the fusion moves nothing, as the second half of the test confirms, so the
    // change below comes from mapHeading alone.
    fb.heading = -1000000;
    fb.mapHeading = 90000;
    ASSERT_EQ(0, vpKFFeedback(&kf, &fb));
    // The heading lands 0.05 degrees past the road's 90, on the far side from its start at 90.5.
    EXPECT_NEAR(89.95, headingDeg(), 1e-4);
    // Another DR source leaves the heading to the fusion alone.
    vpFLParams().i32DRSourceMode = 0;
    // The first call has already moved the heading, so it is put back before the comparison.
    kf.drPosition.dHeading = 90.5 * kDeg;
    ASSERT_EQ(0, vpKFFeedback(&kf, &fb));
    EXPECT_NEAR(90.5, headingDeg(), 1e-6);
}

TEST_F(KFFeedback, OtherHeadingKindsGiveNoResult)
{
    fb.hdgKind = 7;
    fb.heading = 5000;
    ASSERT_EQ(0, vpKFFeedback(&kf, &fb));
    EXPECT_EQ(-1, kf.i32HeadingResult);
    EXPECT_EQ(0, kf.i32HeadingCode);
    fb.hdgKind = PL_FB_HDG_SET_5DEG;
    ASSERT_EQ(0, vpKFFeedback(&kf, &fb));
    EXPECT_NEAR(5.0, headingDeg(), 1e-4);
    // The heading is replaced, not blended, and its variance becomes that of a 5 degree deviation:
    // 0.0872665² = 0.0076154.
    EXPECT_NEAR(0.007615435495, kf.drPosition.dHeadingVariance, 1e-12);
}

TEST_F(KFFeedback, WithoutPositionFeedbackOffRoadTheCovarianceGrowsWithTheSpeed)
{
    struct Case {
        int32_t speed;
        uint8_t onRoad;
        double factor;
        int32_t code;
    };
    const Case cases[] = {{2500, 0, 1.1, 0}, {1000, 0, 1.0, 0}, {2000, 0, 1.05, 0}, {2500, 1, 1.0, 4}};
    for (const Case& c : cases) {
        // The filter scales the covariance in place, so without this reset the factors would
        // compound: 1.1 and then 1.05 would give 11550.
        kf.drPosition.adCovariance[0] = kf.drPosition.adCovariance[3] = 10000.0;
        kf.i32Speed = c.speed;
        fb.positionKind = PL_FB_POS_NONE;
        fb.onRoad = c.onRoad;
        ASSERT_EQ(0, vpKFFeedback(&kf, &fb));
        EXPECT_NEAR(10000.0 * c.factor, kf.drPosition.adCovariance[0], 1e-6) << c.speed;
        EXPECT_NEAR(10000.0 * c.factor, kf.drPosition.adCovariance[3], 1e-6) << c.speed;
        EXPECT_EQ(c.code, kf.i32PositionCode) << c.speed;
    }
    // An inflation beyond the bound is not applied.
    kf.drPosition.adCovariance[0] = 2.4e9;
    kf.i32Speed = 2500;
    ASSERT_EQ(0, vpKFFeedback(&kf, &fb));
    EXPECT_DOUBLE_EQ(2.4e9, kf.drPosition.adCovariance[0]);
}

TEST_F(KFFeedback, APositionResetTakesTheMatchedPositionAndCovariance)
{
    fb.positionKind = PL_FB_POS_SET;
    fb.posMode = 0;
    fb.position.i32Lon = 1100100;
    fb.position.i32Lat = 4800200;
    fb.position.adCovariance[0] = fb.position.adCovariance[3] = 4.0;
    fb.position.adCovariance[1] = fb.position.adCovariance[2] = 0.0;
    ASSERT_EQ(0, vpKFFeedback(&kf, &fb));
    EXPECT_EQ(2, kf.i32PositionCode);
    // Positions are integers in 1e-5 degree, and 1.7453293e-7 is that step in radians: 4800200 is
    // 48.002 degrees.
    EXPECT_NEAR(4800200 * 1.7453293e-7, kf.drPosition.position.dLatitude, 1e-12);
    EXPECT_NEAR(1100100 * 1.7453293e-7, kf.drPosition.position.dLongitude, 1e-12);
    EXPECT_GT(kf.drPosition.adCovariance[0], 0.0);
    EXPECT_EQ(0, kf.gpsCurrent.position.ui8Valid);  // the fix is consumed
}

class CurveLearning : public KFFeedback {
protected:
    void SetUp() override
    {
        // The base runs first: it saves the parameters changed below, which its TearDown then
        // restores, and creates the filter.
        KFFeedback::SetUp();
        vpFLParams().ui8WheelTrackLearnFlag = 1;
        vpFLParams().ui8DwsLatAccFactorFlag = 0;
        vpFLParams().dGpsSampleRate = 1.0;
        kf.history.ui8HdgCalibrated = 1;
        // GNSS position fusion allowed and a fresh fix with a heading.
        kf.distance.dTotalDistance = 100000.0;
        for (KFWindowFlag_t f : {KF_WF_EVALUATED, KF_WF_HDG_TOL, KF_WF_DIST_CONSISTENT, KF_WF_GPS_DIST_MIN,
                                 KF_WF_SPEED, KF_WF_CONSECUTIVE}) {
            kf.history.aui8Flags[f] = 1;
        }
        kf.gpsPrevious.position.ui8Valid = 1;
        kf.gpsPrevious.dHeadingVariance = 0.001;
    }

    // Plays one filter cycle ending at time t, with a GNSS heading and a wheel-measured turn and
    // distance. The assertion inside ends only this helper on failure, not the calling test.
    void update(uint32_t t, double dGpsHeadingDeg, double dTurnDeg, int32_t dist)
    {
        kf.ui32UpdateTime = t;
        kf.gpsPrevious.i32Further = static_cast<int32_t>(t - 200);
        kf.gpsPrevious.dHeading = dGpsHeadingDeg * kDeg;
        numDeltas = 10;
        for (int i = 0; i < numDeltas; ++i) {
            // Stamps run from t - 1000 to t - 100, so cycles 1000 apart join without overlap.
            deltas[i].i32TimeStamp = static_cast<int32_t>(t - 1000 + 100 * i);
            deltas[i].dHeadingChange = dTurnDeg * kDeg / numDeltas;
            // Integer division: the distances used are multiples of ten, so 2500 becomes ten steps
            // of 250 with nothing lost.
            deltas[i].i32Distance = dist / numDeltas;
        }
        ASSERT_EQ(0, vpKFFeedback(&kf, &fb));
    }
};

TEST_F(CurveLearning, AQuarterCurveAgainstMapAndGNSSOf88DegreesScalesTheTrack)
{
    fb.curveStart = 1;
    update(10000, 10.0, 0.0, 0);
    EXPECT_EQ(1, kf.curve.ui8Active);
    // fb persists between updates, so the start flag has to be cleared by hand.
    fb.curveStart = 0;
    update(11000, 50.0, 45.0, 2500);
    fb.curveEnd = 1;
    fb.curveAccepted = 1;
    fb.mapHeadingChangeValid = 1;
    fb.mapHeadingChange = 88000;
    // The wheels have now turned 45 + 45 = 90 degrees, while GNSS went from 10 to 98 and the map
    // reports 88000, both 88 degrees.
    update(12000, 98.0, 45.0, 2500);
    EXPECT_EQ(0, kf.curve.ui8Active);
    EXPECT_NEAR(90.0 * kDeg, kf.curve.dHeadingChange, 1e-9);
    EXPECT_EQ(1, kf.i16WheelTrackCount);
    EXPECT_NEAR(KF_DEFAULT_WHEELTRACK * 90.0 / 88.0, kf.dWheelTrack, 1e-3);

    // A second curve averages over the count.
    const double dBefore = kf.dWheelTrack;
    fb = PLFeedback();
    fb.curveStart = 1;
    update(20000, 10.0, 0.0, 0);
    fb = PLFeedback();
    update(21000, 50.0, 45.0, 2500);
    fb.curveEnd = 1;
    fb.curveAccepted = 1;
    fb.mapHeadingChangeValid = 1;
    fb.mapHeadingChange = 88000;
    update(22000, 98.0, 45.0, 2500);
    EXPECT_EQ(2, kf.i16WheelTrackCount);
    // The new sample is relative to the track already learned, and the mean gives the old value
    // and the sample equal weight at count 2.
    EXPECT_NEAR((dBefore + dBefore * 90.0 / 88.0) / 2.0, kf.dWheelTrack, 1e-3);
}

TEST_F(CurveLearning, NoReferenceTurnLearnsNothing)
{
    fb.curveStart = 1;
    update(10000, 10.0, 0.0, 0);
    fb.curveStart = 0;
    fb.curveEnd = 1;
    fb.curveAccepted = 1;
    fb.mapHeadingChangeValid = 1;
    // A change of zero is no usable reference even when flagged valid, since the ratio 90 / 0 has
    // no value.
    fb.mapHeadingChange = 0;
    kf.gpsPrevious.position.ui8Valid = 0;  // no GNSS change either
    update(11000, 10.0, 90.0, 5000);
    EXPECT_EQ(0, kf.i16WheelTrackCount);
    EXPECT_DOUBLE_EQ(KF_DEFAULT_WHEELTRACK, kf.dWheelTrack);
}

TEST_F(CurveLearning, ACurveNotAcceptedOrTooLongTeachesNothing)
{
    fb.curveStart = 1;
    update(10000, 10.0, 0.0, 0);
    fb.curveStart = 0;
    fb.curveEnd = 1;
    // Wheels, map and GNSS match the curve that does teach, 90 against 88 degrees, so the missing
    // acceptance alone must stop the learning.
    fb.curveAccepted = 0;
    fb.mapHeadingChangeValid = 1;
    fb.mapHeadingChange = 88000;
    update(11000, 98.0, 90.0, 5000);
    EXPECT_EQ(0, kf.i16WheelTrackCount);
    fb = PLFeedback();
    fb.curveStart = 1;
    update(20000, 10.0, 0.0, 0);
    fb.curveStart = 0;
    fb.curveEnd = 1;
    fb.curveAccepted = 1;
    fb.mapHeadingChangeValid = 1;
    fb.mapHeadingChange = 88000;
    update(21000, 98.0, 90.0, 25000);  // longer than 19999 cm
    EXPECT_EQ(0, kf.i16WheelTrackCount);
}

}  // namespace
