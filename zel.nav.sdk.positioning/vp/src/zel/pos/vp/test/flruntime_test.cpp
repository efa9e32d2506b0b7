// The fusion layer's runtime block and FL records: the version-19 round trip, older versions, the
// minimal type's learn-flag rules, the migrations, refused blocks, the records written by version
// and their playback.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "vptestcontext.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/rawmembuffer.h"
#include "zel/pos/vp/vpdiag.h"
#include "zel/pos/vp/vpfileblock.h"
#include "zel/pos/vp/vpfl.h"
#include "zel/pos/vp/vpflcb.h"
#include "zel/pos/vp/vpfllearned.h"
#include "zel/pos/vp/vpflparams.h"
#include "zel/pos/vp/vpflrecord.h"
#include "zel/pos/vp/vpflruntime.h"
#include "zel/pos/vp/vpspeedp.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Offsets of the version-19 block.
constexpr size_t kVersionAt = 1;
// The two position records fill bytes 2 to 107, 106 bytes in all. Versions up to 17 have no such
// records, so a field behind them sits 106 bytes earlier there.
constexpr size_t kPositionsAt = 2;
constexpr size_t kPositionsEnd = 108;
constexpr size_t kDistFactorAt = 273;
constexpr size_t kTicksAt = 216;
constexpr size_t kDRInitialisedAt = 188;
// The position records: the DR position's covariance and heading variance, then the GNSS record's.
constexpr size_t kDrCovarianceAt = kPositionsAt + 9;
// Byte 11 + 28 = 39. The eight-byte variance ends the DR record at byte 47, which is kPositionsAt
// + 45, the start of the GNSS record.
constexpr size_t kDrHeadingVarianceAt = kDrCovarianceAt + 28;
constexpr size_t kGpsCovarianceAt = kPositionsAt + 45 + 9;
// The GNSS record has four covariance values of eight bytes, so the heading is at 56 + 32 = 88 and
// its variance eight bytes further, at 96.
constexpr size_t kGpsHeadingAt = kGpsCovarianceAt + 32;
const char* const kTxtOutOfRange = "Invalid FL Runtime position values";

// Learn(), Save(), Fresh() and Restore() are the steps of a round trip. Fresh() has to stand
// between saving and restoring, otherwise the learned values would still be in memory and a
// restore that did nothing would pass.
class FLRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The diagnostics object is created first because vpFLCreate receives its address.
        ASSERT_EQ(0, diag.Create(&ctx.utilities, "Diag"));
        ASSERT_EQ(0, vpFLCreate(&fl, &ctx.utilities, &diag, nullptr));
    }

    /// Distinct values in every learned value and parameter of the block.
    void Learn()
    {
        KF& kf = fl.kf;
        // The parameters are reached without going through fl, so a value written here is seen by
        // every later vpFLParams() call until something resets it, which is what Fresh() is for.
        VPFLParams_t& p = vpFLParams();
        kf.drPosition.setPosition(0.8512345, 0.2012345);
        kf.drPosition.position.ui8Valid = 1;
        kf.drPosition.setHeadingAndVariance(1.25, 0.004);
        // A symmetric 2x2 matrix: variances at 0 and 3, the shared covariance at 1 and 2. With 400
        // * 900 well above 20 * 20 it is a plausible covariance that the range check on restore
        // accepts.
        kf.drPosition.adCovariance[0] = 400.0;
        kf.drPosition.adCovariance[1] = kf.drPosition.adCovariance[2] = 20.0;
        kf.drPosition.adCovariance[3] = 900.0;
        kf.gpsPrevious.setPosition(0.8512, 0.2012);
        kf.gpsPrevious.position.ui8Valid = 1;
        kf.dWheelTrack = 157.5;
        const double adDpp[3] = {2.1, 2.2, 2.3};
        // Wheel i gets variance 0.001 * (i + 1), level i + 1 and count 10 + i, so wheel 1 has 2.2,
        // 0.002, 2 and 11. Different numbers per wheel expose a mix-up of wheels or of level and
        // count.
        for (int i = 0; i < 3; ++i) {
            kf.aWheels[i].dDpp = adDpp[i];
            kf.aWheels[i].dDppVariance = 0.001 * (i + 1);
            kf.aWheels[i].i16LearnLevel = static_cast<int16_t>(i + 1);
            kf.aWheels[i].i16LearnCount = static_cast<int16_t>(10 + i);
        }
        kf.av0.i32AV0 = 2077;
        kf.ui8DRInitialised = 1;
        kf.dDwsLatAccFactor = 5e-7;
        kf.i32LatAccCount = 41;
        kf.i32LatAccLevel = 3;
        kf.av0.ui8CountClass = 3;
        kf.av0.ui8QualityClass = 4;
        kf.av0.i16LearnTemperature = 231;
        kf.av0.i32SinceLearn = 12345;
        kf.avScale.dVariance = 0.0625;
        p.ui8AVLearnFlag = 1;
        p.ui8DppLearnFlag = 1;
        p.ui8WheelTrackLearnFlag = 1;
        p.ui8DwsLatAccFactorFlag = 1;
        p.dAVScaleFactor = 12.5;
        p.dStdGps = 1700.0;
        p.i16TicksPerSample = 7;
        p.ui32FusionSeparationTol = 777;
        p.i16GyroTempWeight = 3;
        p.ui32DrCovHdgFactor = 33;
        p.ui32DrCovDistFactor = 44;
        p.dGpsFusionKWeight = 0.25;
        p.i32GyroNoiseTol = 99;
        p.ui32DistanceSensor = VPFL_DIFFERENTIAL_SPEED_PULSE;
        fl.i16DrTimeStampTol = 61;
        fl.i16GpsTimeStampTol = 510;
        // The fields above are assigned directly, so this call comes last, when they have their
        // final values.
        vpKFSetDerivedConstants(&kf);
    }

    // Returns exactly the n bytes that vpFLSaveRuntime reports, so size() of the result is the
    // block length. The checks are EXPECT_ because ASSERT_ returns without a value and cannot be
    // used in a function that returns one.
    Bytes Save(uint8_t type)
    {
        RawMemBuffer buffer;
        EXPECT_EQ(0, buffer.Create(&ctx.utilities, 1, 2048));
        uint16_t n = 0;
        EXPECT_EQ(0, vpFLSaveRuntime(&fl, type, &buffer, &n));
        return Bytes(buffer.GetBlock(), buffer.GetBlock() + n);
    }

    // The length is passed apart from the bytes, so a test can declare a size that differs from
    // what the buffer holds. The return code goes to the caller unchecked, since some tests expect
    // a refusal.
    int Restore(const Bytes& bytes, uint16_t length)
    {
        RawMemBuffer buffer;
        EXPECT_EQ(0, buffer.Assign(&ctx.utilities, bytes.data(), static_cast<uint32_t>(bytes.size())));
        return vpFLRestoreRuntime(&fl, &buffer, length, 0);
    }
    int Restore(const Bytes& bytes) { return Restore(bytes, static_cast<uint16_t>(bytes.size())); }

    /// A version-19 block turned into one of an older version.
    static Bytes Older(Bytes b, uint8_t version)
    {
        // Works on a copy, so the caller's block stays as it was. The last eight bytes are the
        // scale variance that version 19 added: 334 - 8 = 326 for version 18, and without the 106
        // position bytes 220 for version 17 and below. Values inside the remaining fields are not
        // changed.
        b[kVersionAt] = version;
        b.resize(b.size() - 8);
        if (version <= 17) {
            b.erase(b.begin() + kPositionsAt, b.begin() + kPositionsEnd);
        }
        return b;
    }

    /// Rebuilds the fusion layer: defaults in every value of the block.
    void Fresh()
    {
        // A failed ASSERT_ leaves only this function, not the test that called it. The test is
        // still marked as failed.
        ASSERT_EQ(0, vpFLDestroy(&fl));
        ASSERT_EQ(0, vpFLCreate(&fl, &ctx.utilities, &diag, nullptr));
    }

    // Members are destroyed in reverse order, so ctx and diag, whose addresses vpFLCreate is
    // given, outlive fl.
    vp_test::VPTestContext ctx;
    VPDiag diag;
    FL fl;
};

// Overwrites sizeof(T) bytes in place, so T has to match the width of the field in the block. The
// copy is bytewise because fields lie at odd offsets such as 11 or 167, where a typed pointer
// would be misaligned. There is no bounds check: at + sizeof(T) must lie within the block.
template <class T>
void put(Bytes& b, size_t at, T v)
{
    std::memcpy(b.data() + at, &v, sizeof v);
}

// The block's DR-initialised flag stands for a known DR position and heading: it is not written
// for a DR without heading, and a block that carries it beside an unknown heading variance does
// not restore it.
TEST_F(FLRuntimeTest, TheDRInitialisedFlagNeedsAKnownHeading)
{
    struct Case {
        const char* name;
        bool bHeadingKnown;
        uint8_t ui8ForcedFlag;  ///< written over the block's flag byte; 2 leaves it
        uint8_t ui8Written;
        uint8_t ui8Restored;
    };
    // In the third case the writer leaves 0, the test forces 1, and the restore still gives 0
    // because the heading is unknown. The fourth is the reverse: 1 is written, 0 is forced and 0
    // comes back, so a known heading alone does not raise the flag.
    const Case cases[] = {
        {"heading known", true, 2, 1, 1},
        {"heading unknown", false, 2, 0, 0},
        {"heading unknown, flag set in the block", false, 1, 0, 0},
        {"heading known, flag clear in the block", true, 0, 1, 0},
    };
    for (const Case& c : cases) {
        Fresh();
        Learn();
        if (!c.bHeadingKnown) {
            // Learn() has just given the DR position a heading variance, so the unknown heading
            // has to be made after it and before saving.
            fl.kf.drPosition.resetHeading();
        }
        EXPECT_EQ(c.bHeadingKnown, vpKFDRKnown(&fl.kf)) << c.name;
        Bytes saved = Save(VPFL_RUNTIME_TYPE_FULL);
        // Guards the index below: a block that came out too short ends the test instead of being
        // read past its end.
        ASSERT_LT(kDRInitialisedAt, saved.size());
        EXPECT_EQ(c.ui8Written, saved[kDRInitialisedAt]) << c.name;
        if (c.ui8ForcedFlag != 2) {
            saved[kDRInitialisedAt] = c.ui8ForcedFlag;
        }
        Fresh();
        ASSERT_EQ(0, Restore(saved)) << c.name;
        EXPECT_EQ(c.ui8Restored, fl.kf.ui8DRInitialised) << c.name;
    }
}

TEST_F(FLRuntimeTest, Version19RoundTripsEveryValueAsTypeOne)
{
    Learn();
    const Bytes saved = Save(VPFL_RUNTIME_TYPE_FULL);
    ASSERT_EQ(334u, saved.size());
    EXPECT_EQ(1, saved[0]);
    EXPECT_EQ(19, saved[kVersionAt]);
    Fresh();
    ASSERT_EQ(0, Restore(saved));
    const KF& kf = fl.kf;
    const VPFLParams_t& p = vpFLParams();
    // Latitude and longitude are compared as fixed-point values, so a difference in radians below
    // that resolution does not count. The heading below gets a tolerance of 1e-5 for the same kind
    // of loss.
    EXPECT_EQ(vpRadToFixedPoint(0.8512345), vpRadToFixedPoint(kf.drPosition.position.dLatitude));
    EXPECT_EQ(vpRadToFixedPoint(0.2012345), vpRadToFixedPoint(kf.drPosition.position.dLongitude));
    EXPECT_EQ(1, kf.drPosition.position.ui8Valid);
    EXPECT_NEAR(1.25, kf.drPosition.dHeading, 1e-5);
    EXPECT_DOUBLE_EQ(0.004, kf.drPosition.dHeadingVariance);
    EXPECT_NEAR(900.0, kf.drPosition.adCovariance[3], 1e-6);
    EXPECT_EQ(vpRadToFixedPoint(0.8512), vpRadToFixedPoint(kf.gpsPrevious.position.dLatitude));
    EXPECT_DOUBLE_EQ(157.5, kf.dWheelTrack);
    for (int i = 0; i < 3; ++i) {
        // 2.1 + 0.1 * i can differ from the literals 2.2 and 2.3 in the last bits.
        // EXPECT_DOUBLE_EQ allows four units in the last place, which covers that.
        EXPECT_DOUBLE_EQ(2.1 + 0.1 * i, kf.aWheels[i].dDpp) << i;
        EXPECT_DOUBLE_EQ(0.001 * (i + 1), kf.aWheels[i].dDppVariance) << i;
        EXPECT_EQ(i + 1, kf.aWheels[i].i16LearnLevel) << i;
        EXPECT_EQ(10 + i, kf.aWheels[i].i16LearnCount) << i;
    }
    EXPECT_EQ(2077, kf.av0.i32AV0);
    EXPECT_EQ(1, kf.ui8DRInitialised);
    EXPECT_DOUBLE_EQ(5e-7, kf.dDwsLatAccFactor);
    EXPECT_EQ(41, kf.i32LatAccCount);
    EXPECT_EQ(3, kf.i32LatAccLevel);
    EXPECT_EQ(3, kf.av0.ui8CountClass);
    EXPECT_EQ(4, kf.av0.ui8QualityClass);
    EXPECT_EQ(231, kf.av0.i16LearnTemperature);
    EXPECT_EQ(12345, kf.av0.i32SinceLearn);
    EXPECT_DOUBLE_EQ(0.0625, kf.avScale.dVariance);
    // Learn() does not assign the previous scale or the learn state. After the restore the
    // previous scale equals the block's scale of 12.5, and the state stands at 2.
    EXPECT_DOUBLE_EQ(12.5, kf.avScale.dPrevScale);
    EXPECT_EQ(2, kf.avScale.i32LearnState);
    EXPECT_DOUBLE_EQ(12.5, p.dAVScaleFactor);
    EXPECT_DOUBLE_EQ(1700.0, p.dStdGps);
    EXPECT_EQ(7, p.i16TicksPerSample);
    EXPECT_EQ(777u, p.ui32FusionSeparationTol);
    EXPECT_EQ(3, p.i16GyroTempWeight);
    EXPECT_EQ(33u, p.ui32DrCovHdgFactor);
    EXPECT_EQ(44u, p.ui32DrCovDistFactor);
    EXPECT_DOUBLE_EQ(0.25, p.dGpsFusionKWeight);
    EXPECT_EQ(99, p.i32GyroNoiseTol);
    EXPECT_EQ(VPFL_DIFFERENTIAL_SPEED_PULSE, p.ui32DistanceSensor);
    EXPECT_EQ(61, fl.i16DrTimeStampTol);
    EXPECT_EQ(510, fl.i16GpsTimeStampTol);
    // What was read is what is written again.
    Bytes again = Save(VPFL_RUNTIME_TYPE_FULL);
    ASSERT_EQ(saved.size(), again.size());
    // The comparison starts behind the position records. Their values pass through conversions and
    // were checked above by fixed-point value or tolerance, so bytewise equality is not demanded
    // of them.
    for (size_t i = kPositionsEnd; i < saved.size(); ++i) {
        EXPECT_EQ(saved[i], again[i]) << "byte " << i;
    }
}

TEST_F(FLRuntimeTest, SavingDuringAScaleLearningKeepsTheScaleItStartedFrom)
{
    Learn();
    // State 3 stands for a scale learning in progress. The scale it started from, 11.0 with
    // variance 0.5, now differs from the current 12.5 with 0.0625, so the saved bytes show which
    // pair was taken.
    fl.kf.avScale.i32LearnState = 3;
    fl.kf.avScale.dPrevScale = 11.0;
    fl.kf.avScale.dPrevVariance = 0.5;
    const Bytes saved = Save(VPFL_RUNTIME_TYPE_FULL);
    double dScale = 0.0;
    double dVariance = 0.0;
    // The scale follows the two-byte ticks field at 216, hence 218. The variance is the last eight
    // bytes of the block, 334 - 8 = 326.
    std::memcpy(&dScale, saved.data() + 218, 8);
    std::memcpy(&dVariance, saved.data() + 326, 8);
    EXPECT_DOUBLE_EQ(11.0, dScale);
    EXPECT_DOUBLE_EQ(0.5, dVariance);
    // Saving writes the earlier scale to the block but leaves the one in use alone.
    EXPECT_DOUBLE_EQ(12.5, vpFLParams().dAVScaleFactor);
}

TEST_F(FLRuntimeTest, OlderVersionsLeaveWhatTheyDoNotCarry)
{
    Learn();
    const Bytes saved = Save(VPFL_RUNTIME_TYPE_FULL);
    Fresh();
    // A marker that is neither Learn()'s 0.0625 nor set by the block: finding 0.75 after the
    // restore proves that version 18 leaves the variance untouched.
    fl.kf.avScale.dVariance = 0.75;
    const Bytes v18 = Older(saved, 18);
    ASSERT_EQ(326u, v18.size());
    ASSERT_EQ(0, Restore(v18));
    EXPECT_DOUBLE_EQ(0.75, fl.kf.avScale.dVariance);
    EXPECT_EQ(vpRadToFixedPoint(0.8512345), vpRadToFixedPoint(fl.kf.drPosition.position.dLatitude));

    Fresh();
    // Markers again, this time for both positions. Version 17 has no position records, so 0.5 and
    // 0.6 must survive while the wheel track of 157.5 still arrives from its shifted place.
    fl.kf.drPosition.setPosition(0.5, 0.1);
    fl.kf.gpsPrevious.setPosition(0.6, 0.2);
    const Bytes v17 = Older(saved, 17);
    ASSERT_EQ(220u, v17.size());
    ASSERT_EQ(0, Restore(v17));
    EXPECT_DOUBLE_EQ(0.5, fl.kf.drPosition.position.dLatitude);
    EXPECT_DOUBLE_EQ(0.6, fl.kf.gpsPrevious.position.dLatitude);
    EXPECT_DOUBLE_EQ(157.5, fl.kf.dWheelTrack);
    EXPECT_EQ(44u, vpFLParams().ui32DrCovDistFactor);
}

TEST_F(FLRuntimeTest, MinimalTypeKeepsTheConfiguredDppWhileItsLearningIsOff)
{
    Learn();
    Bytes saved = Save(VPFL_RUNTIME_TYPE_MINIMAL);
    ASSERT_EQ(0, saved[0]);
    Fresh();
    // Has to come after Fresh(), which puts the defaults back, and before Restore(), which looks
    // at the current flag. The block itself was saved while the flag was 1.
    vpFLParams().ui8DppLearnFlag = 0;
    for (int i = 0; i < 3; ++i) {
        fl.kf.aWheels[i].dDpp = 3.0;
        fl.kf.aWheels[i].dDppVariance = 0.01;
    }
    ASSERT_EQ(0, Restore(saved));
    for (int i = 0; i < 3; ++i) {
        // The block was saved from 2.1, 2.2 and 2.3 with levels 1 to 3 and counts 10 to 12. None
        // of these may show up: the configured 3.0 and 0.01 stay, and level and count are 0.
        EXPECT_DOUBLE_EQ(3.0, fl.kf.aWheels[i].dDpp) << i;
        EXPECT_DOUBLE_EQ(0.01, fl.kf.aWheels[i].dDppVariance) << i;
        EXPECT_EQ(0, fl.kf.aWheels[i].i16LearnLevel) << i;
        EXPECT_EQ(0, fl.kf.aWheels[i].i16LearnCount) << i;
    }
    EXPECT_EQ(0, vpFLParams().ui8DppLearnFlag);
    // The values whose learning stays on come from the block.
    EXPECT_EQ(2077, fl.kf.av0.i32AV0);
    EXPECT_DOUBLE_EQ(157.5, fl.kf.dWheelTrack);
}

// After the block is read the processors restart from its wheel records: the centre-distance
// processor from the centre wheel, the rear wheel-speed processor from the left and right wheels,
// and wheel-speed calibration is latched only when both rear wheels have a distance per pulse;
// without it the restored engine runs on GNSS alone.
TEST_F(FLRuntimeTest, RestoredRearWheelRecordsLatchTheWheelSpeedCalibration)
{
    struct Case {
        double left;
        double right;
        uint8_t calibrated;
    };
    // One case with both rear distances and three with one or both at zero, so a check that looked
    // at a single wheel, or accepted either one, would fail.
    for (const Case& c : {Case{2.2, 2.3, 1}, Case{0.0, 0.0, 0}, Case{2.2, 0.0, 0}, Case{0.0, 2.3, 0}}) {
        Fresh();
        Learn();
        fl.kf.aWheels[VPSP_WHEELTYPE_LEFT].dDpp = c.left;
        fl.kf.aWheels[VPSP_WHEELTYPE_RIGHT].dDpp = c.right;
        const Bytes saved = Save(VPFL_RUNTIME_TYPE_FULL);
        Fresh();
        // The latch must be clear beforehand, otherwise a 1 after the restore would not show that
        // the restore set it.
        ASSERT_EQ(0, fl.kf.ui8DWSCalibrated);
        ASSERT_EQ(0, Restore(saved)) << c.left << " " << c.right;
        const KF& kf = fl.kf;
        EXPECT_EQ(c.calibrated, kf.ui8DWSCalibrated) << c.left << " " << c.right;
        EXPECT_EQ(c.calibrated == 0 ? 1 : 0, vpFLIsGPSOnly(&fl)) << c.left << " " << c.right;
        // The rear records take the block's values even when calibration is not latched, zero
        // included. The centre distance is 2.1 in every case because only left and right are
        // varied, and the front record stays at 0.
        EXPECT_DOUBLE_EQ(c.left, kf.rearDWS.aRecords[DWS_ACTIVE_LEFT].dDpp);
        EXPECT_DOUBLE_EQ(c.right, kf.rearDWS.aRecords[DWS_ACTIVE_RIGHT].dDpp);
        EXPECT_DOUBLE_EQ(2.1, kf.centerDistance.speedFilter.dDpp);
        EXPECT_DOUBLE_EQ(0.0, kf.frontDWS.aRecords[DWS_ACTIVE_LEFT].dDpp);
    }
}

TEST_F(FLRuntimeTest, FullBlocksOfOldVersionsAreMigrated)
{
    Learn();
    const Bytes saved = Save(VPFL_RUNTIME_TYPE_FULL);
    struct Case {
        uint8_t version;
        uint32_t distFactor;
        uint32_t separation;
        double stdGps;
    };
    // The distance factor is 15 in each block. Versions 10 and 3 turn it into 400, version 17
    // keeps it. Version 3 also replaces the separation tolerance 777 by 1000 and the GNSS
    // deviation 1700 by 2500, which version 10 leaves as saved.
    const Case cases[] = {{10, 400, 777, 1700.0}, {3, 400, 1000, 2500.0}, {17, 15, 777, 1700.0}};
    for (const Case& c : cases) {
        Bytes b = Older(saved, c.version);
        // All versions used here are 17 or lower, so the field has moved forward by the 106
        // position bytes: 273 - 106 = 167.
        put<uint32_t>(b, kDistFactorAt - (kPositionsEnd - kPositionsAt), 15);
        Fresh();
        ASSERT_EQ(0, Restore(b)) << int(c.version);
        EXPECT_EQ(c.distFactor, vpFLParams().ui32DrCovDistFactor) << int(c.version);
        EXPECT_EQ(c.separation, vpFLParams().ui32FusionSeparationTol) << int(c.version);
        EXPECT_DOUBLE_EQ(c.stdGps, vpFLParams().dStdGps) << int(c.version);
    }
}

TEST_F(FLRuntimeTest, RefusedBlocksChangeNothing)
{
    Learn();
    const Bytes saved = Save(VPFL_RUNTIME_TYPE_FULL);
    struct Case {
        const char* what;
        Bytes bytes;
        uint16_t length;
        uint32_t number;
        const char* text;
    };
    Bytes type2 = saved;
    type2[0] = 2;
    Bytes version20 = saved;
    version20[kVersionAt] = 20;
    Bytes version0 = saved;
    version0[kVersionAt] = 0;
    Bytes longer = saved;
    // The extra byte makes the buffer really 335 long, so this case differs from version 19 in
    // size alone.
    longer.push_back(0);
    Bytes ticks = saved;
    // Zero ticks are refused by the parameter's own range check, which is why this case expects
    // 0x900B and another text than the others. The field lies behind the position records, so
    // values ahead of it must not have been applied either.
    put<uint16_t>(ticks, kTicksAt, 0);
    // Values of the position records that no filter keeps: the runtime image's frame has only a
    // CRC-16, so these come from damaged files.
    const auto with = [&saved](size_t at, double value) {
        // Each call starts from a new copy of the valid block, so exactly one value is out of
        // order per case.
        Bytes b = saved;
        put<double>(b, at, value);
        return b;
    };
    const double dNaN = std::nan("");
    const double dInf = HUGE_VAL;
    // The offsets pick single values: +16 from the DR covariance is the second variance, +8 the
    // covariance between them, and +8 from the GNSS heading its variance. The "one byte shorter"
    // case hands over the full 334 bytes and only declares 333.
    const Case cases[] = {
        {"DR variance 1e49", with(kDrCovarianceAt, 1e49), 334, 0x900F, kTxtOutOfRange},
        {"DR variance negative", with(kDrCovarianceAt + 16, -5.0), 334, 0x900F, kTxtOutOfRange},
        {"DR covariance not a number", with(kDrCovarianceAt + 8, dNaN), 334, 0x900F, kTxtOutOfRange},
        {"DR heading variance infinite", with(kDrHeadingVarianceAt, dInf), 334, 0x900F, kTxtOutOfRange},
        {"GNSS variance 1e49", with(kGpsCovarianceAt, 1e49), 334, 0x900F, kTxtOutOfRange},
        {"GNSS heading not a number", with(kGpsHeadingAt, dNaN), 334, 0x900F, kTxtOutOfRange},
        {"GNSS heading variance 1e30", with(kGpsHeadingAt + 8, 1e30), 334, 0x900F, kTxtOutOfRange},
        {"type 2", type2, 334, 0x900F, "Invalid FL Runtime Type"},
        {"version 20", version20, 334, 0x900F, "Invalid FL Runtime Version"},
        {"version 0", version0, 334, 0x900F, "Invalid FL Runtime Version"},
        {"one byte longer", longer, 335, 0x900F, "Invalid FL Runtime Size"},
        {"one byte shorter", saved, 333, 0x900F, "Invalid FL Runtime Size"},
        {"ticks 0", ticks, 334, 0x900B, "Invalid range for VPFL_TICKS_PERSAMPLE"},
    };
    for (const Case& c : cases) {
        Fresh();
        // The snapshot holds defaults while the refused blocks are built from Learn()'s values, so
        // a block applied in part before its refusal shows up as a difference in the second save.
        const Bytes before = Save(VPFL_RUNTIME_TYPE_FULL);
        const int rc = Restore(c.bytes, c.length);
        EXPECT_EQ(c.number, vp_test::NumberOf(rc)) << c.what;
        EXPECT_EQ(c.text, ctx.host.newestError()) << c.what;
        EXPECT_EQ(before, Save(VPFL_RUNTIME_TYPE_FULL)) << c.what;
        // A depth of 0 means that the error return released the lock; a lock still held here would
        // block later callers.
        EXPECT_EQ(0, ctx.objectLock.depth()) << c.what;
    }
}

TEST_F(FLRuntimeTest, SavingTypeTwoFailsWithTheLockLeftFree)
{
    RawMemBuffer buffer;
    uint16_t n = 0;
    // Saving reports an unknown type as 0x900E, whereas restoring reports the same text as 0x900F.
    // The buffer has no block yet, so the type is refused whether or not there is room to write.
    const int rc = vpFLSaveRuntime(&fl, 2, &buffer, &n);
    EXPECT_EQ(0x900Eu, vp_test::NumberOf(rc));
    EXPECT_EQ("Invalid FL Runtime Type", ctx.host.newestError());
    EXPECT_EQ(0, ctx.objectLock.depth());
    // A buffer without a block measures the size.
    EXPECT_EQ(0, vpFLSaveRuntime(&fl, 1, &buffer, &n));
    EXPECT_EQ(334, n);
}

TEST_F(FLRuntimeTest, DistancePerPulseOfEachWheel)
{
    fl.kf.aWheels[VPSP_WHEELTYPE_LEFT].dDpp = 2.0125;
    fl.kf.aWheels[VPSP_WHEELTYPE_LEFT].i16LearnLevel = 2;
    fl.kf.aWheels[VPSP_WHEELTYPE_LEFT].i16LearnCount = 17;
    int32_t dpp = 0;
    int16_t level = 0;
    int16_t count = 0;
    ASSERT_EQ(0, vpFLGetDistPerPulse(&fl, 1, &dpp, &level, &count));
    // The distance is returned as an integer in thousandths: 2.0125 * 1000 = 2012.5, rounded to
    // 2013. Truncation would give 2012, which is why this value tells the two apart.
    EXPECT_EQ(2013, dpp);
    EXPECT_EQ(2, level);
    EXPECT_EQ(17, count);
    // The wheels are numbered 0 to 2, so 3 is the first invalid index. It is refused with the
    // wheel-type error although the count pointer is null.
    EXPECT_EQ(0x900Du, vp_test::NumberOf(vpFLGetDistPerPulse(&fl, 3, &dpp, &level, nullptr)));
    EXPECT_EQ("Invalid speed pulse wheel type", ctx.host.newestError());
}

// --- records ----------------------------------------------------------------------------------

struct Record {
    // The kind and payload come from the inner block; neither header is kept in the payload.
    uint8_t kind;
    Bytes payload;
};

/// The FL records of a record file's bytes (outer blocks of type 20 only).
std::vector<Record> records(const Bytes& file)
{
    std::vector<Record> out;
    size_t at = 0;
    // Two headers of four bytes precede the payload: the outer has its type at byte 0 and length
    // at 2, the inner its kind at 4 and length at 6. The outer length counts the inner header too,
    // so a payload of 8 has inner 8 and outer 12, and the next record starts 16 bytes on.
    while (at + 8 <= file.size()) {
        uint16_t outer = 0;
        uint16_t inner = 0;
        std::memcpy(&outer, &file[at + 2], 2);
        std::memcpy(&inner, &file[at + 6], 2);
        EXPECT_EQ(VP_BLOCK_SYS_FL_DATA, file[at]);
        EXPECT_EQ(outer, inner + 4);
        out.push_back({file[at + 4], Bytes(file.begin() + at + 8, file.begin() + at + 8 + inner)});
        at += 4 + outer;
    }
    return out;
}

class FLRecordTest : public FLRuntimeTest {
protected:
    // Makes one change after another while a file is open and returns what was recorded. At
    // version 0x0101 the calls yield kinds 0 to 7 in this order, so moving a call changes the
    // expected sequence. The fusion layer's state is changed as well, so callers start from
    // Fresh().
    std::vector<Record> RecordAll(uint16_t version)
    {
        vp_test::MemoryOutput out(&ctx.utilities);
        const VPVersionInfo_t info{version, 0};
        EXPECT_EQ(0, vpFLBeginWriteFile(&fl, out.hIO, &info));
        const double scale = 12.25;
        const double variance = 0.5;
        EXPECT_EQ(0, vpFLSetAVScale(&fl, &scale, &variance));
        EXPECT_EQ(0, vpFLSetAV0(&fl, 2050, 1));
        EXPECT_EQ(0, vpFLSetAV0Second(&fl, 2060, 2));
        EXPECT_EQ(0, vpFLSetGPSOnlyMode(&fl, 1, 0x4));
        // The new value is the opposite of the current bit, so the call is a real change whatever
        // mode was requested before.
        fl.changeRequestedMode(KF_SENSOR_ANGVEL, (fl.kf.ui32RequestedMode & KF_SENSOR_ANGVEL) == 0, 777);
        EXPECT_EQ(0, FLSetVehicleStateCB(&fl, 3, 700000, 4800000, 90000, 5));
        EXPECT_EQ(0, vpFLSetAVScaleFixed(&fl, &scale, &variance, 3));
        EXPECT_EQ(1, fl.resetLearningValues());
        // The file is ended before the bytes are taken and before out, which is local, goes away.
        EXPECT_EQ(0, fl.EndWriteFile());
        const std::string s = out.bytes();
        return records(Bytes(s.begin(), s.end()));
    }
};

TEST_F(FLRecordTest, KindsAndSizesFollowTheRecordVersion)
{
    struct Case {
        uint16_t version;
        std::vector<std::pair<uint8_t, size_t>> expected;
    };
    // The record version decides what is written: 4 drops kind 6, 3 also shortens kind 5 from 20
    // to 16 bytes, and 2 records nothing. 0x0101 is 257 and so the newest of the four.
    const Case cases[] = {
        {0x0101, {{0, 32}, {1, 8}, {2, 8}, {3, 20}, {4, 20}, {5, 20}, {6, 36}, {7, 52}}},
        {4, {{0, 32}, {1, 8}, {2, 8}, {3, 20}, {4, 20}, {5, 20}, {7, 52}}},
        {3, {{0, 32}, {1, 8}, {2, 8}, {3, 20}, {4, 20}, {5, 16}, {7, 52}}},
        {2, {}},
    };
    for (const Case& c : cases) {
        Fresh();
        const std::vector<Record> got = RecordAll(c.version);
        // Must stop the test on a mismatch, since the loop below indexes the expected list by the
        // number of records found.
        ASSERT_EQ(c.expected.size(), got.size()) << c.version;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(c.expected[i].first, got[i].kind) << c.version << " #" << i;
            EXPECT_EQ(c.expected[i].second, got[i].payload.size()) << c.version << " #" << i;
        }
    }
}

TEST_F(FLRecordTest, ScaleChangeDuringALearningIsRecordedButNotApplied)
{
    vp_test::MemoryOutput out(&ctx.utilities);
    const VPVersionInfo_t info{0x0101, 0};
    ASSERT_EQ(0, vpFLBeginWriteFile(&fl, out.hIO, &info));
    // With a learning in progress the call still returns 0 and writes its record, but the
    // parameter keeps its value. The new scale is before + 1.0 so that an applied change could not
    // go unnoticed.
    fl.kf.avScale.i32LearnState = 3;
    const double before = vpFLParams().dAVScaleFactor;
    const double scale = before + 1.0;
    const double variance = 0.125;
    ASSERT_EQ(0, vpFLSetAVScale(&fl, &scale, &variance));
    EXPECT_DOUBLE_EQ(before, vpFLParams().dAVScaleFactor);
    const std::string s = out.bytes();
    const std::vector<Record> got = records(Bytes(s.begin(), s.end()));
    ASSERT_EQ(1u, got.size());
    // The 32-byte payload is four doubles: scale and variance before the change, then the
    // requested scale and variance. Index 1, the old variance, is not checked.
    double values[4];
    std::memcpy(values, got[0].payload.data(), sizeof values);
    EXPECT_DOUBLE_EQ(before, values[0]);
    EXPECT_DOUBLE_EQ(scale, values[2]);
    EXPECT_DOUBLE_EQ(variance, values[3]);
}

TEST_F(FLRecordTest, PlaybackFillsTheRecordedSlotsAndRefusesWhatItCannotPlay)
{
    const VPVersionInfo_t info{0x0101, 0};
    // Builds only the inner block, a four-byte header and the payload, because playback is given
    // the record without its outer header. The length goes in low byte first: 32 becomes 32, 0.
    auto block = [](uint8_t kind, const Bytes& payload) {
        Bytes b = {kind, 0, static_cast<uint8_t>(payload.size()), static_cast<uint8_t>(payload.size() >> 8)};
        b.insert(b.end(), payload.begin(), payload.end());
        return b;
    };
    Bytes scales(32);
    const double values[4] = {12.0, 0.1, 12.5, 0.2};
    std::memcpy(scales.data(), values, sizeof values);
    // The length includes the header, 4 + 32 = 36. The temporary vector lives until the end of the
    // full expression, so its data pointer stays valid during the call.
    ASSERT_EQ(0, vpFLPlayRecord(&fl, block(0, scales).data(), 36, 0, &info));
    EXPECT_DOUBLE_EQ(12.5, fl.kf.avScale.adRecorded[2]);

    Bytes av0(8);
    const int32_t pair[2] = {2099, 1};
    std::memcpy(av0.data(), pair, sizeof pair);
    ASSERT_EQ(0, vpFLPlayRecord(&fl, block(1, av0).data(), 12, 0, &info));
    EXPECT_EQ(2099, fl.kf.av0Processor.lastAV0.i32Value);

    struct Case {
        const char* what;
        Bytes bytes;
        uint32_t number;
    };
    // A malformed record gives 0x900F, a kind that cannot be played 0x9014. Kind 6 is refused even
    // at 36 bytes, the size with which it is written, while 31 bytes is one short of the scale
    // record's 32.
    const Case cases[] = {
        {"no inner header", Bytes{0, 0}, 0x900F},
        {"short AV scale record", block(0, Bytes(31)), 0x900F},
        {"kind 6", block(6, Bytes(36)), 0x9014},
        {"kind 9", block(9, Bytes(4)), 0x9014},
    };
    for (const Case& c : cases) {
        const int rc = vpFLPlayRecord(&fl, c.bytes.data(), static_cast<uint16_t>(c.bytes.size()), 0, &info);
        EXPECT_EQ(c.number, vp_test::NumberOf(rc)) << c.what;
    }
    // The slot still holds the value of the first playback, so the refused short scale record did
    // not overwrite it.
    EXPECT_DOUBLE_EQ(12.5, fl.kf.avScale.adRecorded[2]);
    // Kind 7 is accepted at its recorded size, 4 + 52 = 56, in contrast to its neighbour kind 6.
    EXPECT_EQ(0, vpFLPlayRecord(&fl, block(7, Bytes(52)).data(), 56, 0, &info));
}

}  // namespace
