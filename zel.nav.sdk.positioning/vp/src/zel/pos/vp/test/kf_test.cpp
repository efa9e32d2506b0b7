// The dead-reckoning filter: propagation and DR delta entries, the heading plausibility pass, the
// speed of a step, the GNSS sigma, intake and fusion decision, the calibration window and a drive
// through a long GNSS outage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "vpdrive/drivegenerator.h"
#include "outagedrive.h"
#include "vptestcontext.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/vpangvel.h"
#include "zel/pos/vp/vpdiffspeedp.h"
#include "zel/pos/vp/vpflparams.h"
#include "zel/pos/vp/vpgps.h"
#include "zel/pos/vp/vpkf.h"
#include "zel/pos/vp/records/vpmsgtypes.h"
#include "zel/pos/vp/vprev.h"
#include "zel/pos/vp/vpspeedp.h"
#include "zel/pos/vp/vptemp.h"

namespace {

constexpr double kDegToRad = 3.141592653589793 / 180.0;
constexpr int32_t kEngineLat = 4800000;   // 48 degrees in 1e-5 degree
constexpr int32_t kEngineLon = 1100000;

/// The fusion layer as the filter sees it: counts forwarded messages and applies mode changes.
struct OwnerDouble : IKFOwner {
    int processMessage(const ISensorMessage&) override
    {
        ++forwarded;
        return 1;
    }
    int beginCycle() override { return 1; }
    int endCycle() override { return 1; }
    void changeRequestedMode(uint32_t ui32Bit, bool bOn, uint32_t) override
    {
        changes.push_back({ui32Bit, bOn});
        if (pKF != nullptr) {
            vpKFApplyModeChange(pKF, ui32Bit, bOn);
        }
    }

    KF* pKF = nullptr;
    int forwarded = 0;
    std::vector<std::pair<uint32_t, bool>> changes;
};

/// A GNSS fix of the records the merge puts into one ring entry.
struct Fix {
    GPSPositionMsg_t pos;
    GPSVelocityMsg_t vel;
    GPSDOPMsg_t dop;
    GPSTimeMsg_t time;
};

/// The logical message ring of one step, owning its messages.
class Ring {
public:
    void message(int32_t i32Kind, std::unique_ptr<ISensorMessage> msg, const void* pPayload)
    {
        FLLogicalMsg_t entry{};
        entry.i32Kind = i32Kind;
        entry.pMsg = msg.get();
        entry.pPayload = pPayload;
        m_Messages.push_back(std::move(msg));
        m_Entries.push_back(entry);
    }
    void wheel(uint32_t t, uint32_t ui32Wheel, int32_t i32Pulses)
    {
        DiffSpeedPulseMsg_t m{};
        m.ui32TimeStamp = t;
        m.i32PulseCount = i32Pulses;
        m.ui32WheelIndex = ui32Wheel;
        auto msg = std::make_unique<DiffSpeedPulseMsg>(m);
        const void* p = &msg->m_msg;
        message(FL_MSG_OTHER, std::move(msg), p);
    }
    void rearPair(uint32_t t, int32_t i32Left, int32_t i32Right)
    {
        wheel(t, 3, i32Left);
        wheel(t, 4, i32Right);
    }
    void centerPulses(uint32_t t, int32_t i32Pulses, uint32_t ui32Status = 0)
    {
        SpeedPulseMsg_t m{};
        m.ui32TimeStamp = t;
        m.i32Pulses = i32Pulses;
        m.ui32Status = ui32Status;
        auto msg = std::make_unique<SpeedPulseMsg>(m);
        const void* p = &msg->m_msg;
        message(FL_MSG_CENTER_PULSE, std::move(msg), p);
    }
    void fix(const Fix& fix)
    {
        m_Fixes.push_back(fix);
        const Fix& f = m_Fixes.back();
        FLLogicalMsg_t entry{};
        entry.i32Kind = FL_MSG_GPS;
        entry.pPayload = &f.pos;
        entry.pVelocity = &f.vel;
        entry.pDOP = &f.dop;
        entry.pTime = &f.time;
        m_Entries.push_back(entry);
    }
    /// Runs one update over every entry (the write position is the slot after the last one).
    int run(KF& kf, uint32_t ui32Time)
    {
        m_Entries.push_back(FLLogicalMsg_t{});
        const FLLogicalMsg_t* pFirst = m_Entries.data();
        const FLLogicalMsg_t* pLast = pFirst + m_Entries.size() - 1;
        const FLLogicalMsg_t* pStop = pLast;
        const int rc = vpKFUpdate(&kf, ui32Time, pFirst, pLast, m_Entries.size() > 1 ? pFirst : nullptr, pStop);
        clear();
        return rc;
    }
    std::vector<FLLogicalMsg_t>& entries() { return m_Entries; }
    void clear()
    {
        m_Entries.clear();
        m_Messages.clear();
        m_Fixes.clear();
    }

private:
    std::vector<FLLogicalMsg_t> m_Entries;
    std::vector<std::unique_ptr<ISensorMessage>> m_Messages;
    std::deque<Fix> m_Fixes;
};

/// A fix at a position in 1e-7 degree with speed (cm/s) and course (1/1000 degree).
Fix makeFix(uint32_t t, uint32_t ui32GpsSecond, int32_t i32Lat7, int32_t i32Lon7, int32_t i32Speed, int32_t i32Course)
{
    Fix f{};
    f.pos.ui32TimeStamp = t;
    f.pos.i32LatitudeFine = i32Lat7;
    f.pos.i32LongitudeFine = i32Lon7;
    f.pos.i32Latitude = i32Lat7 / 100;
    f.pos.i32Longitude = i32Lon7 / 100;
    f.pos.ui32TowSeconds = ui32GpsSecond;
    f.vel.ui32TimeStamp = t;
    f.vel.ui8ValidMask = 0xDF;
    f.vel.ai32Velocity[3] = i32Speed;
    f.vel.ai32Velocity[4] = i32Course;
    f.dop.ui32TimeStamp = t;
    f.dop.ui16ValidMask = 0x2C7;
    f.dop.ui8Value = 8;
    f.dop.aui16Dop[1] = 900;
    f.dop.ui32FixType = 3;
    f.time.ui32TimeStamp = t;
    f.time.ui32TowSeconds = ui32GpsSecond;
    return f;
}

VPSpeedFilterState_t calibratedWheel(double dDpp)
{
    VPSpeedFilterState_t s;
    vpFilterStateInit(&s);
    vpSpeedFilterInit(&s);
    s.dDpp = dDpp;
    s.dDppVariance = 1e-4;
    return s;
}

class KFTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner.pKF = &kf;
        ASSERT_EQ(0, vpKFCreate(&kf, &owner, &ctx.utilities, nullptr, deltas, &numDeltas));
    }

    /// The rear axle as a calibrated vehicle's runtime image restores it.
    void calibrateRear(double dDpp, double dTrack = 150.0)
    {
        DWSSensorProcessor& rear = kf.rearDWS;
        rear.setWheelRecords(calibratedWheel(dDpp), calibratedWheel(dDpp));
        rear.aRecords[DWS_HEADING_LEFT].dDpp = dDpp;
        rear.aRecords[DWS_HEADING_RIGHT].dDpp = dDpp;
        rear.dWheelTrack = dTrack;
    }

    /// DR at the test position, heading in 1/1000 degree.
    void place(int32_t i32Heading) { vpKFSetPosition(&kf, 3, kEngineLon, kEngineLat, i32Heading); }

    vp_test::VPTestContext ctx;
    KF kf;
    OwnerDouble owner;
    DRDeltaInfo deltas[KF_DEFAULT_DELTA_CAPACITY] = {};
    int32_t numDeltas = 0;
    Ring ring;
};

TEST_F(KFTest, OneUpdatePropagatesWithTheRearAxleAndWritesOneDeltaPerStep)
{
    calibrateRear(2.5);
    place(90000);  // east
    const double dLon0 = kf.drPosition.position.dLongitude;
    ring.rearPair(100, 41, 41);  // the first pair only starts the wheels' time base
    ring.rearPair(200, 41, 41);  // 102.5 cm
    ring.rearPair(300, 41, 40);  // 101.25 cm, turning right
    ring.rearPair(400, 40, 41);  // turning left
    ASSERT_EQ(0, ring.run(kf, 400));

    ASSERT_EQ(3, numDeltas);
    EXPECT_EQ(200, deltas[0].i32TimeStamp);
    EXPECT_EQ(103, deltas[0].i32Distance);  // 102.5 rounded half away from zero
    EXPECT_EQ(0, deltas[0].i32HeadingChange);
    EXPECT_EQ(101, deltas[1].i32Distance);
    EXPECT_NEAR(2.5 / 150.0, deltas[1].dHeadingChange, 1e-9);
    EXPECT_EQ(vpRoundHalfAway(deltas[1].dHeadingChange * 5729.577951), deltas[1].i32HeadingChange);
    EXPECT_EQ(95, deltas[1].i32HeadingChange);
    EXPECT_EQ(-95, deltas[2].i32HeadingChange);
    // Driving east moves the longitude by the distance, the latitude hardly.
    const double dEast = (kf.drPosition.position.dLongitude - dLon0) * VP_EARTH_RADIUS_CM *
                         vpCos(static_cast<float>(kf.drPosition.position.dLatitude));
    EXPECT_NEAR(102.5 + 101.25 + 101.25, dEast, 1.0);
    EXPECT_EQ(1, kf.ui8DRInitialised);
    EXPECT_EQ(8, owner.forwarded);  // every message reached the owner's processors
}

TEST_F(KFTest, ReadPositionsNullAndEqualToTheStop)
{
    calibrateRear(2.0);
    ring.rearPair(100, 10, 10);
    ring.rearPair(200, 10, 10);
    std::vector<FLLogicalMsg_t>& entries = ring.entries();
    const FLLogicalMsg_t* pFirst = entries.data();
    const FLLogicalMsg_t* pLast = pFirst + entries.size() - 1;
    ASSERT_EQ(0, vpKFUpdate(&kf, 200, pFirst, pLast, nullptr, pFirst));
    EXPECT_EQ(0, owner.forwarded);
    // A full ring: read and write position meet, every entry is walked once.
    ASSERT_EQ(0, vpKFUpdate(&kf, 200, pFirst, pLast, pFirst + 2, pFirst + 2));
    EXPECT_EQ(4, owner.forwarded);
}

TEST_F(KFTest, TheFirstUpdateForcesTheWheelTrackLearningAndTheHeadingTolerance)
{
    vpFLParams().ui8WheelTrackLearnFlag = 0;
    vpFLParams().dGpsFusionHdgTol = 0.01;
    ring.run(kf, 1000);
    EXPECT_EQ(1, vpFLParams().ui8WheelTrackLearnFlag);
    EXPECT_DOUBLE_EQ(0.043633, vpFLParams().dGpsFusionHdgTol);
}

TEST_F(KFTest, SmallHeadingStepsWhileMovingAreTakenBack)
{
    const struct {
        double dDegrees;
        bool bKept;
    } cases[] = {{0.5, false}, {1.0, true}};
    for (const auto& c : cases) {
        SetUp();
        // One pulse of difference over the track turns by the wanted angle.
        calibrateRear(2.0, 2.0 / (c.dDegrees * kDegToRad));
        place(0);
        const double dStart = kf.drPosition.dHeading;
        ring.rearPair(100, 50, 50);
        ring.rearPair(200, 51, 50);
        ring.run(kf, 200);
        const double dTurned = kf.drPosition.dHeading - dStart;
        if (c.bKept) {
            EXPECT_NEAR(c.dDegrees * kDegToRad, dTurned, 1e-6) << c.dDegrees;
            EXPECT_NEAR(dStart, kf.dAccumulatedHeading, 1e-12);
        } else {
            EXPECT_EQ(0.0, dTurned) << c.dDegrees;
        }
    }
}

TEST_F(KFTest, AtStandstillTheHeadingIsKeptAndTheDriftRecorded)
{
    calibrateRear(2.0);
    place(45000);
    const double dStart = kf.drPosition.dHeading;
    ring.rearPair(100, 0, 0);
    ring.rearPair(200, 1, -1);  // turns on the spot: no distance
    ring.run(kf, 200);
    EXPECT_EQ(dStart, kf.drPosition.dHeading);
    const double dTurn = 4.0 / 150.0;
    EXPECT_NEAR(-dTurn * 57295.77951, kf.dStandstillDrift, 1e-6);
    EXPECT_NEAR(kf.dStandstillDrift * 12.0, kf.dStandstillDriftAV, 1e-6);
    EXPECT_EQ(200, kf.i32StandstillDriftTime);
}

TEST_F(KFTest, SpeedOfAStep)
{
    calibrateRear(2.0);
    place(0);
    ring.rearPair(100, 50, 50);
    ring.rearPair(200, 50, 50);
    ring.run(kf, 200);
    ring.rearPair(300, 50, 50);
    ring.rearPair(400, 50, 50);
    ring.run(kf, 400);
    EXPECT_EQ(1000, kf.i32Speed);  // 200 cm in 200 ms
    EXPECT_GT(kf.dSpeedVariance, 0.0);
    // No distance sample in a step: less than one tick.
    ring.run(kf, 500);
    EXPECT_EQ(0, kf.i32Speed);
    EXPECT_EQ(-1.0, kf.dSpeedVariance);
}

TEST_F(KFTest, APropagationAboveTheCovarianceLimitKeepsTheCovarianceAndMoves)
{
    DRPosition_t dr;
    dr.setPosition(kEngineLat * VP_FIXED_TO_RAD, kEngineLon * VP_FIXED_TO_RAD);
    dr.setHeadingAndVariance(0.0, 0.001);
    const double adCov[4] = {2.4999e9, 0.0, 0.0, 1e6};
    std::copy(adCov, adCov + 4, dr.adCovariance);
    const double dLat0 = dr.position.dLatitude;
    vpKFPropagate(&kf, dr, 100.0, 1e4);  // + 400 x 1e4 on the north variance
    EXPECT_EQ(2.4999e9, dr.adCovariance[0]);
    EXPECT_EQ(1e6, dr.adCovariance[3]);
    EXPECT_NEAR(100.0 / VP_EARTH_RADIUS_CM, dr.position.dLatitude - dLat0, 1e-12);
    // Below the limit it grows by J Q J'.
    dr.adCovariance[0] = 1e6;
    vpKFPropagate(&kf, dr, 100.0, 1e4);
    EXPECT_NEAR(1e6 + 400.0 * 1e4, dr.adCovariance[0], 1e-3);
    EXPECT_NEAR(1e6 + 20.0 * 0.001 * 100.0 * 100.0, dr.adCovariance[3], 1e-3);
    // An unknown heading variance adds nothing across the track.
    dr.dHeadingVariance = -1.0;
    const double dEast = dr.adCovariance[3];
    vpKFPropagate(&kf, dr, 100.0, 1e4);
    EXPECT_EQ(dEast, dr.adCovariance[3]);
}

TEST(KFCovariance, ConversionBetweenCmAndDegreeUnits)
{
    const double dLat60 = 60.0 * kDegToRad;
    const double c = vpCos(static_cast<float>(dLat60));
    const double adCm[4] = {12392.02903, 12392.02903 * c, 12392.02903 * c, 12392.02903 * c * c};
    double adDeg[3];
    vpKFCovCmToDeg(adCm, dLat60, adDeg);
    EXPECT_NEAR(12392.02903 * 8.069703495e-5, adDeg[0], 1e-12);
    EXPECT_NEAR(1.0, adDeg[1], 1e-8);
    EXPECT_NEAR(1.0, adDeg[2], 1e-8);
    double adBack[4];
    vpKFCovDegToCm(adDeg, dLat60, adBack);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(adCm[i], adBack[i], 1e-4) << i;
    }
    const double adUnknown[4] = {-1.0, 5.0, 5.0, 5.0};
    vpKFCovCmToDeg(adUnknown, dLat60, adDeg);
    EXPECT_EQ(-1.0, adDeg[0]);
    EXPECT_EQ(-1.0, adDeg[1]);
    EXPECT_EQ(-1.0, adDeg[2]);
    const double adUnknownDeg[3] = {-1.0, 2.0, 2.0};
    vpKFCovDegToCm(adUnknownDeg, dLat60, adBack);
    for (double d : adBack) {
        EXPECT_EQ(-1.0, d);
    }
}

TEST_F(KFTest, SigmaOfAFix)
{
    const struct {
        uint16_t ui16Mask;
        uint32_t ui32Accuracy;
        uint16_t ui16Hdop;
        uint8_t ui8Satellites;
        uint32_t ui32FixType;
        double dSigma;
    } cases[] = {
        {0x100, 3000, 2000, 0, 3, 3000.0},       // receiver accuracy
        {0x102, 3000, 2000, 0, 3, 5000.0},       // HDOP valid: the HDOP model
        {0x100, 1000, 2000, 0, 3, 5000.0},       // accuracy below VPFL_STD_GPS
        {0x042, 0, 500, 6, 3, 2500.0},           // 1250 + 1000 = 2250, clamped
        {0x242, 0, 500, 8, 2, 5000.0},           // 2D fix
        {0x002, 0, 16000, 0, 3, 40000.0},
        {0x002, 0, 30000, 0, 3, 50000.0},        // never above
    };
    for (const auto& c : cases) {
        GPSDOPMsg_t dop;
        dop.ui16ValidMask = c.ui16Mask;
        dop.ui32Value = c.ui32Accuracy;
        dop.aui16Dop[1] = c.ui16Hdop;
        dop.ui8Value = c.ui8Satellites;
        dop.ui32FixType = c.ui32FixType;
        EXPECT_DOUBLE_EQ(c.dSigma, vpKFGPSStdDev(&kf, dop)) << std::hex << c.ui16Mask << std::dec << " " << c.ui16Hdop;
    }
}

TEST_F(KFTest, FixesAtTheSamePositionCarryHeadingAndTravelDirectionOver)
{
    const int32_t i32Lat7 = kEngineLat * 100;
    const int32_t i32Lon7 = kEngineLon * 100;
    ring.fix(makeFix(1000, 100, i32Lat7, i32Lon7, 1000, 0));
    ring.run(kf, 1000);
    ring.fix(makeFix(2000, 101, i32Lat7 + 900, i32Lon7, 1000, 10000));
    ring.run(kf, 2000);
    const double dHeading = kf.gpsCurrent.dHeading;
    const double dTravel = kf.gpsCurrent.dSecondAngle;
    EXPECT_NEAR(10.0 * kDegToRad, dHeading, 1e-6);
    ring.fix(makeFix(3000, 102, i32Lat7 + 900, i32Lon7, 1000, 45000));
    ring.run(kf, 3000);
    EXPECT_EQ(dHeading, kf.gpsPrevious.dHeading);  // rolled after the intake
    EXPECT_EQ(dTravel, kf.gpsPrevious.dSecondAngle);
    EXPECT_EQ(-1000000.0, kf.dGpsHeadingChange);
}

TEST_F(KFTest, AFixWithTheInvalidBitIsRefusedAndAnInvalidPulseSwitchesTheSensorOff)
{
    Fix f = makeFix(1000, 100, kEngineLat * 100, kEngineLon * 100, 1000, 0);
    f.dop.ui32FixType = 0x10003;
    ring.fix(f);
    ring.run(kf, 1000);
    EXPECT_EQ(0, kf.gpsCurrent.position.ui8Valid);
    f.dop.ui32FixType = 3;  // bit 0 set: a 3D fix is taken
    ring.fix(f);
    ring.run(kf, 1000);
    EXPECT_EQ(1, kf.gpsCurrent.position.ui8Valid);

    ring.centerPulses(1100, 5, 1);
    ring.run(kf, 1100);
    ASSERT_EQ(1u, owner.changes.size());
    EXPECT_EQ(KF_SENSOR_CENTER_PULSE, owner.changes[0].first);
    EXPECT_FALSE(owner.changes[0].second);
    EXPECT_EQ(0u, kf.ui32CurrentMode & KF_SENSOR_CENTER_PULSE);
    // Valid again: the sensor is asked back, the message itself is not taken.
    ring.centerPulses(1200, 5);
    ring.run(kf, 1200);
    ASSERT_EQ(2u, owner.changes.size());
    EXPECT_TRUE(owner.changes[1].second);
    EXPECT_EQ(0, kf.aWheels[VPSP_WHEELTYPE_CENTER].i32MsgCount);
}

/// A straight drive north at 14 m/s with the rear axle calibrated; GNSS on the track plus an
/// east offset.
class KFStraightDrive : public KFTest {
protected:
    static constexpr int32_t kPulses = 70;   // per 100 ms at 2 cm: 1400 cm/s
    static constexpr double kSpeed = 1400.0;

    void SetUp() override
    {
        KFTest::SetUp();
        calibrateRear(2.0);
    }

    /// One second: ten wheel pairs and a fix at its end. Returns the update's fusion kind.
    int32_t second(double dEastOffsetCm)
    {
        for (int i = 1; i <= 10; ++i) {
            ring.rearPair(m_Time + i * 100, kPulses, kPulses);
        }
        m_Time += 1000;
        m_NorthCm += kSpeed;
        const double dLat7 = kEngineLat * 100.0 + m_NorthCm / VP_EARTH_RADIUS_CM / VP_FIXED_TO_RAD * 100.0;
        const double dLon7 = kEngineLon * 100.0 + dEastOffsetCm / (VP_EARTH_RADIUS_CM * std::cos(kEngineLat * 1e-5 * kDegToRad)) /
                                                VP_FIXED_TO_RAD * 100.0;
        ring.fix(makeFix(m_Time, ++m_GpsSecond, static_cast<int32_t>(std::lround(dLat7)),
                         static_cast<int32_t>(std::lround(dLon7)), static_cast<int32_t>(kSpeed), 0));
        ring.run(kf, m_Time);
        return kf.i32FusionKind;
    }

    double eastOfTrackCm() const
    {
        return (kf.drPosition.position.dLongitude - kEngineLon * VP_FIXED_TO_RAD) * VP_EARTH_RADIUS_CM *
               std::cos(kEngineLat * 1e-5 * kDegToRad);
    }

    uint32_t m_Time = 10000;
    uint32_t m_GpsSecond = 1000;
    double m_NorthCm = 0.0;
};

TEST_F(KFStraightDrive, SixFixesFarAwayResetDRWithoutARoadNetwork)
{
    std::vector<int32_t> positionCodes;
    for (int i = 0; i < 14; ++i) {
        second(0.0);
        positionCodes.push_back(kf.i32PositionCode);
    }
    EXPECT_EQ(0, positionCodes[0]);  // the first fix only seeds the previous record
    EXPECT_EQ(KF_FUSION_RESET, positionCodes[1]);  // the second places DR
    EXPECT_NE(positionCodes.end(), std::find(positionCodes.begin(), positionCodes.end(), KF_FUSION_KALMAN));
    ASSERT_EQ(1, kf.history.aui8Flags[KF_WF_HDG_15DEG]);
    // The five mismatching fixes are Kalman updates: each pulls DR a few metres towards the fix,
    // none moves it there.
    for (int i = 0; i < 5; ++i) {
        EXPECT_NE(KF_FUSION_RESET, second(20000.0)) << i;
        EXPECT_LT(std::fabs(eastOfTrackCm()), 2000.0) << i;
    }
    EXPECT_EQ(KF_FUSION_RESET, second(20000.0));
    EXPECT_NEAR(20000.0, eastOfTrackCm(), 50.0);
    EXPECT_EQ(0, kf.i32Mismatch);
}

TEST_F(KFStraightDrive, WithARoadNetworkNoMeasurementUpdateTakesPlace)
{
    kf.setRoadNetworkAvailable(1);
    for (int i = 0; i < 14; ++i) {
        second(0.0);
        EXPECT_NE(KF_FUSION_KALMAN, kf.i32PositionCode) << i;
    }
    for (int i = 0; i < 8; ++i) {
        EXPECT_NE(KF_FUSION_RESET, second(20000.0)) << i;
    }
    // Forced GNSS feedback brings the measurement update back.
    kf.setForceGPSFeedback(1);
    bool bKalman = false;
    for (int i = 0; i < 6; ++i) {
        second(20000.0);
        bKalman = bKalman || kf.i32PositionCode == KF_FUSION_KALMAN || kf.i32PositionCode == KF_FUSION_RESET;
    }
    EXPECT_TRUE(bKalman);
}

/// GNSS-only mode: fixes north along a meridian at a speed, each second.
class KFGpsOnly : public KFTest {
protected:
    /// `iCount` fixes `ui32IntervalMs` apart, each on the GPS second of its time stamp.
    void fixes(int iCount, int32_t i32Speed, std::vector<int32_t> headings = {}, uint32_t ui32IntervalMs = 1000)
    {
        for (int i = 0; i < iCount; ++i) {
            m_Time += ui32IntervalMs;
            m_NorthCm += i32Speed * (ui32IntervalMs / 1000.0);
            const int32_t i32Course = headings.empty() ? 0 : headings[static_cast<size_t>(i) % headings.size()];
            ring.fix(nextFix(i32Speed, i32Course));
            kf.ui8GpsOnly = 1;
            ring.run(kf, m_Time);
        }
    }
    /// A fix at the current time and northing.
    Fix nextFix(int32_t i32Speed, int32_t i32Course) const
    {
        const int32_t i32Lat7 =
            kEngineLat * 100 + static_cast<int32_t>(std::lround(m_NorthCm / VP_EARTH_RADIUS_CM / VP_FIXED_TO_RAD * 100.0));
        return makeFix(m_Time, m_Second + m_Time / 1000, i32Lat7, kEngineLon * 100, i32Speed, i32Course);
    }
    void emptyStep()
    {
        m_Time += 1000;
        kf.ui8GpsOnly = 1;
        ring.run(kf, m_Time);
    }

    uint32_t m_Time = 10000;
    uint32_t m_Second = 490;  ///< the GPS second at time stamp 0
    double m_NorthCm = 0.0;
};

TEST_F(KFGpsOnly, TenGoodFixesGiveTheBestQuality)
{
    fixes(12, 1000);
    EXPECT_EQ(10, kf.i32GpsOnlyQuality);
    EXPECT_DOUBLE_EQ(0.007615435495, kf.dGpsOnlyHeadingVariance);
    EXPECT_EQ(KF_FUSION_RESET, kf.i32PositionCode);
    EXPECT_EQ(1000, vpRoundHalfAway(kf.distance.dCycleDistance));  // the step's distance from the speed
    EXPECT_EQ(3.15, kf.drPosition.adCovariance[1]);
}

// The step's distance is the speed over the time between the two fixes, whatever their rate and
// however the fixes fall on the GPS seconds. It was the speed as one second of driving once the
// quality was good, so fixes at 10 Hz drove ten times too far and fixes 1.5 s apart too short.
TEST_F(KFGpsOnly, TheDistanceOfAStepIsTheSpeedOverTheTimeBetweenTheFixes)
{
    fixes(12, 1000);
    ASSERT_EQ(10, kf.i32GpsOnlyQuality);
    const struct {
        uint32_t ui32IntervalMs;
        int32_t i32Distance;
    } cases[] = {{100, 100}, {500, 500}, {1000, 1000}, {1500, 1500}, {1040, 1040}, {960, 960}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ui32IntervalMs);
        fixes(3, 1000, {}, c.ui32IntervalMs);
        EXPECT_EQ(c.i32Distance, vpRoundHalfAway(kf.distance.dCycleDistance));
    }
}

// A velocity against the heading is the vehicle reversing (the pose graph's estimate keeps the
// vehicle's heading): the step's distance is negative. It was counted forwards, so map matching
// drove the best candidate on along the road while the vehicle backed up.
TEST_F(KFGpsOnly, AVelocityAgainstTheHeadingGivesANegativeDistance)
{
    fixes(12, 1000);
    const struct {
        const char* pName;
        int32_t i32North;  // cm/s, with the heading north
        int32_t i32Distance;
    } cases[] = {{"backwards", -150, -150}, {"forwards", 150, 150}, {"no components", 0, 150}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pName);
        m_Time += 1000;
        m_NorthCm += c.i32North;
        Fix f = nextFix(150, 0);
        f.vel.ai32Velocity[1] = c.i32North;
        ring.fix(f);
        kf.ui8GpsOnly = 1;
        ring.run(kf, m_Time);
        EXPECT_EQ(c.i32Distance, vpRoundHalfAway(kf.distance.dCycleDistance));
    }
}

TEST_F(KFGpsOnly, FastDrivingTakesTheCurrentHeading)
{
    fixes(6, 1500, {0, 40000, 90000});
    EXPECT_NEAR(90.0 * kDegToRad, kf.dGpsOnlyHeading, 1e-6);
    EXPECT_NEAR(kf.gpsCurrent.dHeading, kf.drPosition.dHeading, 1e-9);
}

TEST_F(KFGpsOnly, ThreeFixesWithinTheToleranceGiveTheNewestHeading)
{
    fixes(2, 400, {0});
    fixes(3, 400, {0, 10000, 20000});
    EXPECT_NEAR(20.0 * kDegToRad, kf.dGpsOnlyHeading, 1e-6);
}

// Through a turn at town speeds (8 and 12 m/s, 40 degrees a second: a roundabout, a corner) the
// heading follows the fixes' course. It stayed at the fitted heading from before the turn until
// three fixes in a row agreed again, so map matching rated every link of the turn against the
// heading of the road the car had left.
TEST_F(KFGpsOnly, ATurnAtTownSpeedFollowsTheCourseOfTheFixes)
{
    for (const int32_t i32Speed : {800, 1200}) {
        SCOPED_TRACE(i32Speed);
        vpKFResetGPSOnly(&kf);
        fixes(12, i32Speed, {0});
        fixes(4, i32Speed, {40000, 80000, 120000, 160000});
        EXPECT_NEAR(160.0 * kDegToRad, kf.dGpsOnlyHeading, 1e-6);
        EXPECT_NEAR(kf.gpsCurrent.dHeading, kf.drPosition.dHeading, 1e-9);
    }
}

TEST_F(KFGpsOnly, AnOutageExtrapolatesForFiveUpdates)
{
    fixes(4, 1000);
    std::vector<int32_t> distances;
    for (int i = 0; i < 7; ++i) {
        emptyStep();
        distances.push_back(vpRoundHalfAway(kf.distance.dCycleDistance));
    }
    EXPECT_EQ((std::vector<int32_t>{1000, 1000, 1000, 1000, 1000, 0, 0}), distances);
    EXPECT_EQ(5000.0, kf.dOutageDistance);
    EXPECT_EQ(0, kf.drPosition.position.ui8Valid);
    fixes(1, 1000);
    EXPECT_EQ(0, kf.i32OutageCount);
    EXPECT_EQ(0.0, kf.dOutageDistance);
}

/// Twenty fixes north with one second missing among the newest ten (so the reception alone does
/// not decide) and the newest fix's course apart: the fit takes the newest sixteen (150 m).
class KFGpsOnlyFit : public KFGpsOnly {
protected:
    void drive(uint8_t ui8OnRoad, int32_t i32Course, int32_t i32NewestCourse)
    {
        kf.ui8OnRoad = ui8OnRoad;
        fixes(10, 1000, {i32Course});
        ++m_Second;
        fixes(9, 1000, {i32Course});
        fixes(1, 1000, {i32NewestCourse});
    }
};

TEST_F(KFGpsOnlyFit, OnTheRoadTheFitDecidesTheQuality)
{
    struct Case {
        const char* pName;
        uint8_t ui8OnRoad;
        int32_t i32Course;        ///< 1/1000 degree
        int32_t i32NewestCourse;
        double dScore;
        int32_t i32Quality;
    };
    const Case cases[] = {
        {"straight on the road", 1, 0, 0, 100.0, 10},
        {"straight off the road: the gap counts", 0, 0, 0, 90.0, 9},
        {"a steady heading offset: |27.5 - 0| - 5", 1, 27500, 27500, 77.5, 7},
        {"the deviation term at its ceiling of 30", 1, 40000, 40000, 70.0, 7},
        {"a turned newest fix: change and deviation |25 - 6.25| - 5", 1, 0, 25000, 72.5, 7},
        {"off the road the fit is not looked at", 0, 40000, 40000, 90.0, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pName);
        kf.ui8GpsOnly = 1;
        vpKFResetGPSOnly(&kf);
        drive(c.ui8OnRoad, c.i32Course, c.i32NewestCourse);
        ASSERT_EQ(1, kf.ui8GpsOnlyFitDone);
        EXPECT_EQ(16u, kf.gpsOnlyFit.ui32Points);
        EXPECT_NEAR(c.dScore, kf.dGpsOnlyScore, 1e-5);
        EXPECT_EQ(c.i32Quality, kf.i32GpsOnlyQuality);
    }
}

TEST_F(KFGpsOnlyFit, TheStatisticsOfATurnedNewestFix)
{
    drive(1, 0, 25000);
    const KFGpsOnlyFit_t& f = kf.gpsOnlyFit;
    const double dFitted = kf.dFittedHeading > 180.0 ? kf.dFittedHeading - 360.0 : kf.dFittedHeading;
    EXPECT_NEAR(0.0, dFitted, 1e-6);
    for (const KFGpsOnlySeries_t series : {KF_FIT_HEADING_CHANGE, KF_FIT_HEADING_DEVIATION}) {
        const KFGpsOnlyStatistics_t& st = f.aStatistics[series];
        EXPECT_NEAR(25.0, f.aadValues[series][0], 1e-5) << series;
        EXPECT_NEAR(25.0 / 16.0, st.dMean, 1e-6) << series;
        EXPECT_NEAR(6.25, st.dStdDev, 1e-6) << series;  // divisor 15
        EXPECT_NEAR(0.0, st.dMin, 1e-6) << series;
        EXPECT_NEAR(25.0, st.dMax, 1e-5) << series;
    }
    EXPECT_NEAR(0.0, f.aStatistics[KF_FIT_POINT_DISTANCE].dStdDev, 1e-6);
    EXPECT_NEAR(0.0, f.aStatistics[KF_FIT_TRAVEL_CHANGE].dMax, 1e-6);
    for (uint32_t j = 0; j + 1 < f.ui32Points; ++j) {
        EXPECT_NEAR(1000.0, f.adSegmentLength[j], 2.0) << j;
    }
}

TEST_F(KFGpsOnlyFit, ASegmentAgainstTheTravelIsNegative)
{
    kf.ui8OnRoad = 1;
    fixes(19, 1000);
    m_NorthCm -= 2000.0;  // the newest fix lies 10 m behind the one before
    fixes(1, 1000);
    ASSERT_EQ(1, kf.ui8GpsOnlyFitDone);
    const double dFitted = kf.dFittedHeading > 180.0 ? kf.dFittedHeading - 360.0 : kf.dFittedHeading;
    EXPECT_NEAR(0.0, dFitted, 1e-6);
    EXPECT_NEAR(-1000.0, kf.gpsOnlyFit.adSegmentLength[0], 2.0);
    EXPECT_NEAR(1000.0, kf.gpsOnlyFit.adSegmentLength[1], 2.0);
}

/// History windows written by hand: entries 6 to 9 are evaluated.
class KFWindow : public KFTest {
protected:
    void fill(const double (&adSpeeds)[4], double dHeadingStepDeg)
    {
        kf.history.ui32Count = KF_HISTORY_SIZE;
        for (uint32_t i = 0; i < KF_HISTORY_SIZE; ++i) {
            KFHistoryEntry_t& e = kf.history.aEntries[i];
            e = KFHistoryEntry_t{};
            const double v = i >= 6 ? adSpeeds[i - 6] : 1000.0;
            e.delta.dSpeed = v;
            e.delta.dSpeedMean = v;
            e.delta.dValue = v;
            e.delta.i32IndexDiff = 1;
            e.delta.dHeadingDiff = dHeadingStepDeg * kDegToRad;
            e.dSpeed = v;
            e.dDrDistance = v;
            e.dDrHeadingChange = dHeadingStepDeg * kDegToRad;
            e.i32AVCount = 10;
            e.i32AVSum = 10 * 2040;
            e.i32CenterPulses = static_cast<int32_t>(v / 2.0);
        }
        kf.i32Speed = 1000;
    }
};

TEST_F(KFWindow, ConstantSpeedMark)
{
    fill({1000, 1010, 1030, 1020}, 0.0);
    vpKFEvaluateWindow(&kf);
    EXPECT_EQ(1, kf.history.ui8ConstantSpeed);
    EXPECT_EQ(1, kf.history.aui8Flags[KF_WF_EVALUATED]);
    EXPECT_EQ(1, kf.history.aui8Flags[KF_WF_STRAIGHT]);
    fill({1000, 1010, 690, 1020}, 0.0);
    vpKFEvaluateWindow(&kf);
    EXPECT_EQ(0, kf.history.ui8ConstantSpeed);
}

TEST_F(KFWindow, ASixDegreeCurveClearsStraightAndBlocksBothLearnings)
{
    const struct {
        double dStepDeg;
        bool bStraight;
    } cases[] = {{0.0, true}, {1.5, false}};
    for (const auto& c : cases) {
        SetUp();
        fill({1000, 1000, 1000, 1000}, c.dStepDeg);
        const VPSpeedFilterState_t before = kf.aWheels[VPSP_WHEELTYPE_CENTER];
        vpKFEvaluateWindow(&kf);
        const VPSpeedFilterState_t& after = kf.aWheels[VPSP_WHEELTYPE_CENTER];
        EXPECT_EQ(c.bStraight ? 1 : 0, kf.history.aui8Flags[KF_WF_STRAIGHT]) << c.dStepDeg;
        EXPECT_EQ(c.bStraight, after.i32SlotIndex != before.i32SlotIndex || after.dDpp != before.dDpp ||
                                   after.i16LearnCount != before.i16LearnCount ||
                                   after.ai32SlotCount[0] != before.ai32SlotCount[0])
            << c.dStepDeg;
        EXPECT_EQ(c.bStraight ? 1u : 0u, kf.av0.ui32Fill) << c.dStepDeg;  // the AV0 mean went into its ring
    }
}

TEST_F(KFTest, TheZeroOffsetIsLearnedAtFiveValuesNotAtFour)
{
    for (int i = 0; i < 4; ++i) {
        vpKFLearnAV0(&kf, 2100 + (i % 2));
        EXPECT_EQ(2040, kf.av0.i32AV0) << i;  // the default
    }
    EXPECT_EQ(1, vpKFLearnAV0(&kf, 2100));
    EXPECT_EQ(2100, kf.av0.i32AV0);
    EXPECT_EQ(2, kf.av0.i32State);
    EXPECT_EQ(1, kf.av0.ui8QualityClass);  // 60 from the old value: above 12 / 2
    EXPECT_EQ(1, kf.av0.ui8CountClass);
    EXPECT_EQ(0, kf.av0.i32SinceLearn);
    EXPECT_EQ(1u, kf.av0.ui32Fill);  // restarted with the previous zero offset
}

TEST_F(KFTest, FilteredMeanDropsValuesOutsideTheTolerance)
{
    KFAV0State_t s{};
    for (double d : {100.0, 101.0, 99.0, 100.0}) {
        EXPECT_FALSE(vpKFFilteredMean(s, d, 15.0));
    }
    EXPECT_TRUE(vpKFFilteredMean(s, 160.0, 15.0));  // mean of all 112: 160 is dropped
    EXPECT_EQ(4u, s.ui32Fill);
    EXPECT_DOUBLE_EQ(100.0, s.dMean);
}

TEST_F(KFTest, TemperatureLowersTheQualityClass)
{
    vpFLParams().i16GyroTempWeight = 1;
    kf.av0.ui8QualityClass = 5;
    vpKFTemperature(&kf, 200);  // the reference
    EXPECT_EQ(5, kf.av0.ui8QualityClass);
    vpKFTemperature(&kf, 290);  // e = 90: 5 - floor(4 x 60 / 120) = 3
    EXPECT_EQ(3, kf.av0.ui8QualityClass);
    vpKFTemperature(&kf, 400);
    EXPECT_EQ(1, kf.av0.ui8QualityClass);
}

TEST_F(KFTest, MeasurementUpdate)
{
    DRPosition_t dr;
    dr.setPosition(0.0, 0.0);
    const double adP[4] = {1e4, 0.0, 0.0, 1e4};
    std::copy(adP, adP + 4, dr.adCovariance);
    const double adR[4] = {1e4, 0.0, 0.0, 1e4};
    DRPosition_t out;
    vpKFMeasurementUpdate(out, dr, 1e-6, -2e-6, adR, 1.0);
    EXPECT_NEAR(0.5e-6, out.position.dLatitude, 1e-15);
    EXPECT_NEAR(-1e-6, out.position.dLongitude, 1e-15);
    EXPECT_NEAR(0.5e4, out.adCovariance[0], 1e-6);
    // The weight scales the gain.
    vpKFMeasurementUpdate(out, dr, 1e-6, 0.0, adR, 0.15);
    EXPECT_NEAR(0.075e-6, out.position.dLatitude, 1e-15);
    // A singular innovation matrix leaves position and covariance.
    const double adSingular[4] = {-1e4, 0.0, 0.0, -1e4};
    vpKFMeasurementUpdate(dr, dr, 1e-6, 1e-6, adSingular, 1.0);
    EXPECT_EQ(0.0, dr.position.dLatitude);
    EXPECT_EQ(1e4, dr.adCovariance[0]);
    const double adNan[4] = {NAN, 0.0, 0.0, 1.0};
    vpKFMeasurementUpdate(dr, dr, 1e-6, 1e-6, adNan, 1.0);
    EXPECT_EQ(0.0, dr.position.dLatitude);
}

TEST_F(KFTest, SetPositionAndInvalidValues)
{
    place(90000);
    EXPECT_EQ(1, kf.drPosition.position.ui8Valid);
    EXPECT_EQ(4000000.0, kf.drPosition.adCovariance[0]);
    EXPECT_NEAR(0.007615435495, kf.drPosition.dHeadingVariance, 1e-15);
    kf.ui8DRInitialised = 1;
    vpKFSetPosition(&kf, 2, 0, 0, 0x7FFFFFFF);
    EXPECT_EQ(-1.0, kf.drPosition.dHeadingVariance);
    EXPECT_EQ(0, kf.ui8DRInitialised);
    EXPECT_EQ(1, kf.drPosition.position.ui8Valid);
    vpKFSetPosition(&kf, 1, 0x7FFFFFFF, 0, 0);
    EXPECT_EQ(0, kf.drPosition.position.ui8Valid);
}

TEST(KFCreate, NullArgumentsAreRefused)
{
    vp_test::VPTestContext ctx;
    KF kf;
    DRDeltaInfo delta[1];
    int32_t n = 0;
    EXPECT_EQ(0x4001u, vp_test::NumberOf(vpKFCreate(&kf, nullptr, nullptr, nullptr, delta, &n)));
    EXPECT_EQ(0x900Cu, vp_test::NumberOf(vpKFCreate(&kf, nullptr, &ctx.utilities, nullptr, nullptr, &n)));
    EXPECT_EQ(0x900Cu, vp_test::NumberOf(vpKFCreate(&kf, nullptr, &ctx.utilities, nullptr, delta, nullptr)));
    EXPECT_EQ(0x900Cu, vp_test::NumberOf(vpKFSetDeltaBuffer(&kf, nullptr)));
}

/// Kind of a drive message in the logical ring.
int32_t kindOf(uint16_t ui16Type)
{
    switch (ui16Type) {
    case VP_MSG_ANGULAR_VELOCITY:
        return FL_MSG_ANGVEL;
    case VP_MSG_SPEED_PULSE:
        return FL_MSG_CENTER_PULSE;
    case VP_MSG_REVERSE:
        return FL_MSG_REVERSE;
    case VP_MSG_TEMPERATURE:
        return FL_MSG_TEMPERATURE;
    default:
        return FL_MSG_OTHER;
    }
}

/// The struct behind a message of kinds 1 to 6.
const void* payloadOf(const ISensorMessage& msg)
{
    if (const auto* p = dynamic_cast<const AngVelMsg*>(&msg)) {
        return &p->m_msg;
    }
    if (const auto* p = dynamic_cast<const SpeedPulseMsg*>(&msg)) {
        return &p->m_msg;
    }
    if (const auto* p = dynamic_cast<const ReverseMsg*>(&msg)) {
        return &p->m_msg;
    }
    if (const auto* p = dynamic_cast<const TemperatureMsg*>(&msg)) {
        return &p->m_msg;
    }
    return nullptr;
}

TEST_F(KFTest, ADriveThroughASixtySecondOutageStaysWithinItsBoundAndIsPulledBack)
{
    vp_test::OutageDrive outage;
    const vpdrive::Drive& drive = outage.drive();
    calibrateRear(outage.config().distancePerPulse, outage.config().track);

    std::map<uint32_t, Fix> fixes;
    size_t next = 0;
    for (uint32_t t = outage.firstStep(); t <= outage.lastStep(); t += 1000) {
        for (; next < drive.messages.size() && drive.messages[next].timeStamp <= t; ++next) {
            const vpdrive::DriveMessage& m = drive.messages[next];
            Fix& fix = fixes[m.timeStamp];
            switch (m.type) {
            case VP_MSG_GPS_POSITION:
                fix.pos = m.as<GPSPositionMsg_t>();
                break;
            case VP_MSG_GPS_VELOCITY:
                fix.vel = m.as<GPSVelocityMsg_t>();
                ring.fix(fix);
                break;
            case VP_MSG_GPS_DOP:
                fix.dop = m.as<GPSDOPMsg_t>();
                break;
            case VP_MSG_GPS_TIME:
                fix.time = m.as<GPSTimeMsg_t>();
                break;
            case VP_MSG_GPS_SATELLITES:
                break;
            default: {
                std::unique_ptr<ISensorMessage> msg = vpdrive::toSensorMessage(m);
                const void* pPayload = payloadOf(*msg);
                ring.message(kindOf(m.type), std::move(msg), pPayload);
                break;
            }
            }
        }
        ring.run(kf, t);
        fixes.clear();
        outage.track(t, kf.drPosition);
    }
    outage.expectWithinBounds();
}

}  // namespace
