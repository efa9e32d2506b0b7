// Gyro processor: links and their class check, the vehicle-information record and its SYSINFO
// block, the first cycle's seeding of the AV scale, the AV0 window and the AVS turn learner, on-
// road supervision, the GNSS re-alignment and the GNSS-only switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "uterr.h"
#include "utlist.h"
#include "vpdrive/drivegenerator.h"
#include "vptest/memoryio.h"
#include "vptestcontext.h"
#include "zel/pos/vp/VPSystem.h"
#include "zel/pos/vp/rawmembuffer.h"
#include "zel/pos/vp/records/vpmsgtypes.h"
#include "zel/pos/vp/vpangvel.h"
#include "zel/pos/vp/vpangvelproc.h"
#include "zel/pos/vp/vpfllearned.h"
#include "zel/pos/vp/vpflparams.h"
#include "zel/pos/vp/vpgps.h"
#include "zel/pos/vp/vpplonroad.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpplsegment.h"
#include "zel/pos/vp/vpsignatures.h"
#include "zel/pos/vp/vpspeedp.h"
#include "zel/pos/vp/vptemp.h"

using namespace vp_test;
using ZEL::CGyroProcessor;

namespace {

// Drives CGyroProcessor against a VPSystem created from a configuration text in memory, with the
// map matcher's position setter replaced by a recorder. A full cycle puts raw counts into the gyro
// ring, closes and drains the sensor frames and then runs the processor on the system. Other tests
// write fields of the Kalman filter or PL and call a single step of the processor directly, which
// needs an earlier cycle where that step uses the links. The parameters behind vpFLParams and the
// recorded calls outlive a test, so the fixture restores the former and clears the latter.
std::string AngVelSystemFile()
{
    // Each sensor named under [VP System] has a section of its own further down; both are built
    // from the same constant, so the two places cannot drift apart.
    return std::string("[VP System]\n") + "GPS = " + VP_HOST_NAME_GPS + "\n" + "SpeedPulse = " +
           VP_HOST_NAME_SPEEDPULSE + "\n" + "Reverse = " + VP_HOST_NAME_REVERSE + "\n" +
           "AngularVelocity = " + VP_HOST_NAME_ANGVEL + "\n" + "Temperature = " + VP_HOST_NAME_TEMP + "\n\n" +
           "[VP SYS]\n\n[VP PL]\n\n[VP FL]\n\n[VP DIL]\n\n[" + VP_HOST_NAME_GPS + "]\nVPBUFFERSIZE = 50\n[" +
           VP_HOST_NAME_SPEEDPULSE + "]\nVPSP_WHEELTYPE = VPSP_WHEELTYPE_CENTER\n[" + VP_HOST_NAME_REVERSE +
           "]\n[" + VP_HOST_NAME_ANGVEL + "]\nVPBUFFERSIZE = 100\n[" + VP_HOST_NAME_TEMP + "]\n";
}

/// One call of the map matcher's position setter.
struct SetPositionCall {
    uint16_t flags;
    int32_t lon;
    int32_t lat;
    int32_t heading;
    int32_t mode;
    uint8_t reset;
};

// The list is a static because the setter is installed as a plain function pointer, which cannot
// carry a reference to the fixture.
std::vector<SetPositionCall>& setPositionCalls()
{
    static std::vector<SetPositionCall> calls;
    return calls;
}

// Records the arguments and reports success without touching the PL, so whatever a test finds
// changed in the PL was written by the processor itself.
int recordSetPosition(PL*, uint16_t ui16Flags, int32_t i32Lon, int32_t i32Lat, int32_t i32Heading, int32_t i32Mode,
                      uint8_t ui8Reset)
{
    setPositionCalls().push_back({ui16Flags, i32Lon, i32Lat, i32Heading, i32Mode, ui8Reset});
    return 0;
}

class GyroProcessor : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests overwrite the scale factor in this shared parameter block; without the copy their
        // values would leak into the next test.
        savedParams = vpFLParams();
        setPositionCalls().clear();
        ASSERT_EQ(0, vpSysCreate(system.get(), &ctx.utilities));
        const std::string text = AngVelSystemFile();
        file.setContent(std::vector<uint8_t>(text.begin(), text.end()));
        ASSERT_EQ(0, system->SysFromConfig(file.handle(), ctx.messageLock.handle()));
        // The cast gives null when the name is missing or belongs to another class, and the
        // assertions below then stop the set-up.
        angVel = dynamic_cast<VPAngVel*>(ByName(VP_HOST_NAME_ANGVEL));
        gps = dynamic_cast<VPGPS*>(ByName(VP_HOST_NAME_GPS));
        ASSERT_NE(nullptr, angVel);
        ASSERT_NE(nullptr, gps);
        // Replaced before the first cycle, and for this processor only; the ones that tests create
        // locally keep their own pointer.
        proc->pfSetPosition = recordSetPosition;
    }
    void TearDown() override { vpFLParams() = savedParams; }

    // A failed look-up is recorded as a test failure but does not stop the caller, which then gets
    // whatever the look-up left in the pointer, null by default.
    VPObject* ByName(const char* pszName)
    {
        VPObject* pObject = nullptr;
        EXPECT_EQ(0, vpSysGetObjectByName(system.get(), pszName, &pObject));
        return pObject;
    }

    /// Puts the samples into the gyro ring and closes the frame of every sensor object.
    void Frame(const std::vector<int32_t>& samples)
    {
        for (int32_t i32Value : samples) {
            // The clock moves on before each sample, so time stamps keep rising by 100 ms across
            // frames: 30 samples span 3 s. Afterwards time is the stamp of the last sample, and
            // CloseFrames closes the frames there.
            AngVelMsg msg(AngVelMsg_t{time += 100, static_cast<uint32_t>(i32Value), 0, 0, {}});
            EXPECT_EQ(1, angVel->ProcessMessage(&msg));
        }
        CloseFrames();
    }

    /// Closes the frames and consumes them as the filter would.
    void CloseFrames()
    {
        ASSERT_LE(0, angVel->CreateVesk(time));
        ASSERT_LE(0, gps->CreateVesk(time));
        AngVelMsg* pAngVel = nullptr;
        // The call in the condition does the work; the loop ends at the first non-zero result or
        // null record.
        while (angVel->vpBufferVeskGetNext(&pAngVel, 1) == 0 && pAngVel != nullptr) {
        }
        GPSMsg_t* pRecord = nullptr;
        while (gps->vpBufferVeskGetNext(&pRecord, 1) == 0 && pRecord != nullptr) {
        }
    }

    // An assertion that fails inside CloseFrames leaves only that helper, so the processor still
    // runs afterwards. An empty sample list closes the frames at an unchanged time.
    int Cycle(const std::vector<int32_t>& samples)
    {
        Frame(samples);
        return vpSysAttachGyroProcessor(system.get(), proc.get());
    }

    KF& kf() { return system->fl.kf; }

    // Declared first because the file and the system use its utilities; members are destroyed in
    // reverse order, so the context goes last.
    VPTestContext ctx;
    vptest::MemoryIO file{ctx.utilities, 1 << 14};
    std::unique_ptr<VPSystem> system = std::make_unique<VPSystem>();
    std::unique_ptr<CGyroProcessor> proc = std::make_unique<CGyroProcessor>();
    VPAngVel* angVel = nullptr;
    VPGPS* gps = nullptr;
    uint32_t time = 10000;
    VPFLParams_t savedParams{};
};

// ---- links ----

TEST_F(GyroProcessor, LinksAreBoundByNameWithAClassCheck)
{
    // A cycle without samples is enough to bind the links.
    ASSERT_EQ(0, Cycle({}));
    EXPECT_EQ(system.get(), proc->pSystem);
    EXPECT_EQ(&system->pl, proc->pPL);
    EXPECT_EQ(&system->fl, proc->pFL);
    EXPECT_EQ(gps, proc->pGPS);
    EXPECT_EQ(angVel, proc->pAngVel);
    EXPECT_NE(nullptr, proc->pSpeedPulse);
    EXPECT_NE(nullptr, proc->pTemperature);

    // The GNSS object under the gyro's name is of another class: the gyro link stays empty.
    angVel->SetName("Gyro");
    // The gyro object gave up this name one line earlier, so the look-up finds only the GNSS
    // object here. No object bears the GNSS name any more, which is why pGPS is null below as
    // well.
    gps->SetName(VP_HOST_NAME_ANGVEL);
    CGyroProcessor other;
    ASSERT_EQ(0, vpSysAttachGyroProcessor(system.get(), &other));
    EXPECT_EQ(system.get(), other.pSystem);
    EXPECT_EQ(nullptr, other.pAngVel);
    EXPECT_EQ(nullptr, other.pGPS);
    EXPECT_NE(nullptr, other.pSpeedPulse);
}

TEST_F(GyroProcessor, AFailedLookUpUnbindsUntilAnotherSystemArrives)
{
    UnlistedErrors unlisted;
    VPSystem uncreated;  // signature 0: every look-up fails
    ASSERT_EQ(0, proc->process(&uncreated));
    EXPECT_EQ(nullptr, proc->pSystem);
    EXPECT_EQ(nullptr, proc->pPL);
    // The same system again: the processor stays unbound and still reports success.
    ASSERT_EQ(0, proc->process(&uncreated));
    EXPECT_EQ(nullptr, proc->pSystem);
    ASSERT_EQ(0, Cycle({}));
    EXPECT_EQ(system.get(), proc->pSystem);
    EXPECT_EQ(&system->fl, proc->pFL);
}

TEST_F(GyroProcessor, WithoutPLTheLearnersRunAndSupervisionDoesNot)
{
    ASSERT_EQ(0, Cycle({}));
    proc->pPL = nullptr;  // as bound on a system whose PL look-up gives no object
    proc->pFL = nullptr;
    // Cleared by hand after the bound cycle, so a 1 further down could only come from the cycle
    // under test.
    proc->ui8HavePrevFix = 0;
    // The system is the same as in the cycle before, so the nulled links are not looked up again.
    // Thirty samples just fill the window that the learners need.
    ASSERT_EQ(0, Cycle(std::vector<int32_t>(30, 2040)));
    EXPECT_EQ(30u, proc->stats.ui32N);
    EXPECT_EQ(30u, proc->stats.ui32NewCount);
    EXPECT_EQ(0, proc->ui8HavePrevFix);  // the GNSS check did not run
    EXPECT_EQ(0u, utErrGetCount(ctx.hErr));
}

// ---- vehicle information ----

class GyroSysInfo : public GyroProcessor {
protected:
    // Static and given the processor, since tests prepare both the writing and the reading side
    // with it.
    static void SetChassis(CGyroProcessor& p, const char* pszId, uint32_t ui32Flags, uint32_t ui32KI = 0)
    {
        std::memset(&p.current, 0, sizeof(p.current));
        // The record was zeroed and one byte is left out of the copy, so the text stays terminated
        // even if the id is too long.
        std::strncpy(p.current.szChassisId, pszId, sizeof(p.current.szChassisId) - 1);
        p.current.ui32Flags = ui32Flags;
        p.current.ui32KICode = ui32KI;
        p.current.ui8Valid = 1;
    }

    /// A SYSINFO payload of a processor whose current record is `writer`'s.
    void Payload(CGyroProcessor& writer, RawMemBuffer& buffer)
    {
        EXPECT_EQ(0, buffer.Create(&ctx.utilities, 1, 1024));
        uint16_t ui16Length = 0;
        // 1000 free bytes and version 3 pass both conditions of writeSysInfo, which wants more
        // than 433 bytes and a version above 2.
        EXPECT_EQ(0, writer.writeSysInfo(1000, &buffer, &ui16Length, 3, 7));
        EXPECT_EQ(ZEL::SYSINFO_PAYLOAD_SIZE, ui16Length);
        length = ui16Length;
    }

    uint16_t length = 0;
};

TEST_F(GyroSysInfo, WithoutABlockTheFirstCycleSeedsTheFilterFromTheKalmanFilter)
{
    // Set before the first cycle, which does the seeding. 13.5 differs from the default of 12, so
    // a filter seeded with the default would be noticed.
    vpFLParams().dAVScaleFactor = 13.5;
    kf().avScale.dVariance = 4.0;
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, Cycle({}));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(proc->kfAVFilter.isInitialised());
    EXPECT_DOUBLE_EQ(13.5, proc->kfAVFilter.getValue());
    EXPECT_DOUBLE_EQ(4.0, proc->kfAVFilter.getVariance());
    EXPECT_EQ("Initializing KF (AV) with AVS:13.500000 AVSVar:4.000000\n", out);
    EXPECT_EQ(0, proc->ui8KFInitPending);
}

TEST_F(GyroSysInfo, AZeroVarianceSetsTheDefaultScale)
{
    // A variance of 0 makes the cycle discard the 13.5 for the default 12 with the wide variance
    // 2.5e7. The filter is not seeded in that same cycle.
    vpFLParams().dAVScaleFactor = 13.5;
    kf().avScale.dVariance = 0.0;
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, Cycle({}));
    testing::internal::GetCapturedStdout();
    EXPECT_DOUBLE_EQ(12.0, vpFLParams().dAVScaleFactor);
    EXPECT_DOUBLE_EQ(2.5e7, kf().avScale.dVariance);
    EXPECT_FALSE(proc->kfAVFilter.isInitialised());
}

TEST_F(GyroSysInfo, AnotherChassisResetsScaleAndWheelLearning)
{
    CGyroProcessor writer;
    SetChassis(writer, "WVWZZZ1KZAW000002", ZEL::SYSINFO_CHASSIS_ID);
    RawMemBuffer buffer;
    Payload(writer, buffer);
    // The current record has to be in place before the block is read, because the comparison of
    // the two ids happens during the read.
    SetChassis(*proc, "WVWZZZ1KZAW000001", ZEL::SYSINFO_CHASSIS_ID);
    proc->registerSysInfo(system.get());
    ASSERT_NE(nullptr, system->fnSysInfoCallBackReadRun);
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, system->fnSysInfoCallBackReadRun(system.get(), 0, &buffer, length, 3));
    EXPECT_EQ("\nChassis-IDs: Load:WVWZZZ1KZAW000002 Current:WVWZZZ1KZAW000001\n\n",
              testing::internal::GetCapturedStdout());
    EXPECT_EQ(1, proc->ui8IdentityMismatch);

    // Learned values are set after the load to show that the read only raises the mismatch flag
    // and the reset follows in the next cycle.
    vpFLParams().dAVScaleFactor = 13.0;
    kf().avScale.dVariance = 4.0;
    // Gives wheel 0 a learn level of 3, so the 0 expected below proves a reset and not an
    // untouched field.
    ASSERT_EQ(0, vpFLSetDPPLearnLevel(&system->fl, 0, 3));
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, Cycle({}));
    EXPECT_EQ("Reseting KF bc. loaded Data are from a different vehicle\n", testing::internal::GetCapturedStdout());
    EXPECT_DOUBLE_EQ(12.0, vpFLParams().dAVScaleFactor);
    EXPECT_DOUBLE_EQ(2.5e7, kf().avScale.dVariance);
    EXPECT_EQ(0, kf().aWheels[0].i16LearnLevel);
    EXPECT_EQ(0, kf().aWheels[0].i16LearnCount);
}

TEST_F(GyroSysInfo, IdentityChecks)
{
    // In the rows, 0x08 makes the KI codes count: 1 against 2 is a mismatch in the second row, but
    // not in the first, where 0x18 on both sides and equal ids settle it. In the last row the
    // flags 0x10 and 0x08 share no bit, so nothing is compared and B against A passes.
    struct Case {
        uint32_t loadedFlags;
        const char* loadedId;
        uint32_t loadedKI;
        uint32_t currentFlags;
        uint32_t currentKI;
        uint8_t mismatch;
    } cases[] = {
        // Equal chassis ids: the KI codes are not compared.
        {0x18, "A", 1, 0x18, 2, 0},
        {0x08, "A", 1, 0x08, 2, 1},
        {0x08, "A", 1, 0x08, 1, 0},
        {0x10, "B", 1, 0x08, 2, 0},
    };
    for (const Case& c : cases) {
        CGyroProcessor writer;
        SetChassis(writer, c.loadedId, c.loadedFlags, c.loadedKI);
        RawMemBuffer buffer;
    Payload(writer, buffer);
        SetChassis(*proc, "A", c.currentFlags, c.currentKI);
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, proc->readSysInfo(0, &buffer, length, 3));
        testing::internal::GetCapturedStdout();
        // One processor serves all rows, so the third row also shows that a matching read clears
        // the mismatch left by the second.
        EXPECT_EQ(c.mismatch, proc->ui8IdentityMismatch) << c.loadedFlags << " " << c.currentKI;
    }
}

TEST_F(GyroSysInfo, TheBlockRoundTripsAndIsReadOnlyWithinItsLength)
{
    CGyroProcessor writer;
    SetChassis(writer, "CHASSIS", ZEL::SYSINFO_CHASSIS_ID | ZEL::SYSINFO_DATA_GENERATION);
    writer.current.ui32DataGeneration = 41;
    writer.current.aui32Values5[4] = 77;
    writer.current.aui32Values2[0] = 5;
    writer.current.aui32Values2[1] = 6;
    std::strcpy(writer.current.szDescription, "description");
    std::strcpy(writer.current.aszIds[2], "third");
    RawMemBuffer buffer;
    Payload(writer, buffer);
    EXPECT_EQ(1, writer.ui8KFInitPending);

    // Too short: refused, the loaded record stays as it was.
    proc->loaded.ui32KICode = 99;
    // One byte short is enough to be refused. The 99 written before the call is a marker that any
    // partial read into the loaded record could overwrite.
    EXPECT_EQ(VP_ERR_FILE, NumberOf(proc->readSysInfo(0, &buffer, static_cast<uint16_t>(length - 1), 3)));
    EXPECT_EQ(99u, proc->loaded.ui32KICode);
    EXPECT_EQ(0u, proc->loaded.ui32Flags);
    // A file of version 2 carries none: ignored.
    EXPECT_EQ(0, proc->readSysInfo(0, &buffer, length, 2));
    EXPECT_EQ(0u, proc->loaded.ui32Flags);

    // Puts the reader back at the start of the block, whatever the two calls above consumed.
    buffer.SetReadPosition(0);
    ASSERT_EQ(0, proc->readSysInfo(0, &buffer, length, 3));
    EXPECT_EQ(writer.current.ui32Flags, proc->loaded.ui32Flags);
    EXPECT_EQ(41u, proc->loaded.ui32DataGeneration);
    EXPECT_EQ(77u, proc->loaded.aui32Values5[4]);
    EXPECT_EQ(5u, proc->loaded.aui32Values2[0]);
    EXPECT_EQ(6u, proc->loaded.aui32Values2[1]);
    EXPECT_STREQ("CHASSIS", proc->loaded.szChassisId);
    EXPECT_STREQ("description", proc->loaded.szDescription);
    EXPECT_STREQ("third", proc->loaded.aszIds[2]);
    // The read has to consume exactly the payload, or whatever follows it in the buffer would be
    // read from the wrong place.
    EXPECT_EQ(length, buffer.GetReadPosition());
}

TEST_F(GyroSysInfo, WritingNeedsMoreThan433FreeBytesAVersionAbove2AndAValidRecord)
{
    // 433 and 434 bytes sit on either side of the size limit; the other two rows have room enough
    // and fail on the version and on the valid flag alone.
    struct Case {
        uint16_t free;
        uint16_t version;
        uint8_t valid;
        uint16_t written;
    } cases[] = {{433, 3, 1, 0}, {434, 3, 1, ZEL::SYSINFO_PAYLOAD_SIZE}, {1000, 2, 1, 0}, {1000, 3, 0, 0}};
    for (const Case& c : cases) {
        SetChassis(*proc, "A", ZEL::SYSINFO_CHASSIS_ID);
        proc->current.ui8Valid = c.valid;
        RawMemBuffer buffer;
        ASSERT_EQ(0, buffer.Create(&ctx.utilities, 1, 1024));
        // 55 is a marker: a refused write must set the length to 0, not leave it as it was.
        // Refusing is no error, so the call returns 0 in each row.
        uint16_t ui16Length = 55;
        EXPECT_EQ(0, proc->writeSysInfo(c.free, &buffer, &ui16Length, c.version, 1));
        EXPECT_EQ(c.written, ui16Length) << c.free << " " << c.version;
        EXPECT_EQ(c.written, buffer.GetWritePosition());
    }
    // Nothing fills the current record: the installed callback writes nothing.
    CGyroProcessor fresh;
    fresh.registerSysInfo(system.get());
    RawMemBuffer buffer;
    ASSERT_EQ(0, buffer.Create(&ctx.utilities, 1, 1024));
    uint16_t ui16Length = 55;
    EXPECT_EQ(0, system->fnSysInfoCallBackWriteRun(system.get(), 0, 2000, &buffer, &ui16Length, 3, 1));
    EXPECT_EQ(0u, ui16Length);
}

// ---- AV0 and AVS ----

TEST_F(GyroProcessor, FewerThan30SamplesLearnNothing)
{
    // 1234 and state 9 are markers that survive as long as the learner does not run.
    ASSERT_EQ(0, vpFLSetAV0(&system->fl, 1234, 9));
    ASSERT_EQ(0, vpFLSetAV0Second(&system->fl, 2040, 0));
    ASSERT_EQ(0, Cycle(std::vector<int32_t>(29, 2041)));
    EXPECT_EQ(1234, kf().av0.i32AV0);
    EXPECT_EQ(9, kf().av0.i32State);
    EXPECT_EQ(0u, proc->stats.ui32N);
    // The 29 samples of the cycle before were kept, so a single new one completes the window. AV0
    // becomes 2040 although the samples all read 2041.
    ASSERT_EQ(0, Cycle({2041}));
    EXPECT_EQ(30u, proc->stats.ui32N);
    EXPECT_EQ(2040, kf().av0.i32AV0);  // the reference: the first second AV0 seen
    EXPECT_EQ(7, kf().av0.i32State);
    // A cycle without new samples still supervises the full window: the candidate counts it.
    const ZEL::AV0Candidate before = proc->candidate;
    ASSERT_EQ(0, Cycle({}));
    EXPECT_EQ(0u, proc->stats.ui32NewCount);
    EXPECT_EQ(30u, proc->stats.ui32N);
    EXPECT_EQ(before.i32Count + 1, proc->candidate.i32Count);
}

// Cycles without new samples over a full window: the hold-off counts down as in any cycle, and
// the GNSS learner, whose gyro change of the cycle divides by the new samples, takes a change of 0.
TEST_F(GyroProcessor, ACycleWithoutNewSamplesCountsTheHoldOffDown)
{
    vpFLParams().dAVScaleFactor = 12.0;
    kf().i32FusionKind = 1;
    ASSERT_EQ(0, vpFLSetAV0Second(&system->fl, 2000, 0));
    // One sample lies 9 counts above the other 29, which is just enough to count as a disturbance.
    std::vector<int32_t> disturbed(29, 2000);
    disturbed.push_back(2009);
    ASSERT_EQ(0, Cycle(disturbed));
    EXPECT_EQ(4, proc->i32HoldOff);
    // Thirty quiet samples push the outlier out of the window; the hold-off drops from 4 to 3 in
    // this cycle.
    ASSERT_EQ(0, Cycle(std::vector<int32_t>(30, 2000)));
    EXPECT_EQ(0, proc->stats.ui8Disturbed);
    EXPECT_EQ(3, proc->i32HoldOff);
    uint32_t counted = 0;
    // The last two entries show that the hold-off stops at 0 and does not turn negative.
    for (const int32_t expected : {2, 1, 0, 0}) {
        ASSERT_EQ(0, Cycle({}));
        // The highest count of the four cycles is kept, so it still shows if the learner's count
        // falls back later.
        counted = std::max(counted, proc->gpsLearner.ui32Cycles);
        EXPECT_EQ(0u, proc->stats.ui32NewCount);
        EXPECT_EQ(expected, proc->i32HoldOff);
        // A division by the zero new samples would leave an infinity or a NaN in these sums, and
        // it would stay there in later cycles.
        EXPECT_TRUE(std::isfinite(proc->gpsLearner.dGyroSum));
        EXPECT_TRUE(std::isfinite(proc->gpsLearner.dHeadingSum));
        EXPECT_EQ(7, kf().av0.i32State);
    }
    // Without this the finite checks above could pass on sums that were never added to.
    EXPECT_GE(counted, 2u) << "cycles without samples reached the learner's sums";
}

TEST_F(GyroProcessor, DisturbanceKinds)
{
    // A first argument of 9 gives kind 1, while 8 is still quiet. A product of the two above 500
    // gives kind 2: 8 times 62.5 is exactly 500 and passes, 8 times 62.6 is 500.8 and does not.
    // With 9 and 62.6 both conditions hold, and kind 2 wins.
    EXPECT_EQ(1, ZEL::vpGyroDisturbance(9, 0.0));
    EXPECT_EQ(2, ZEL::vpGyroDisturbance(8, 62.6));
    EXPECT_DOUBLE_EQ(500.8, 8 * 62.6);
    EXPECT_EQ(0, ZEL::vpGyroDisturbance(8, 62.5));
    EXPECT_EQ(2, ZEL::vpGyroDisturbance(9, 62.6));

    ASSERT_EQ(0, vpFLSetAV0Second(&system->fl, 2000, 0));
    std::vector<int32_t> samples(29, 2000);
    samples.push_back(2009);
    ASSERT_EQ(0, Cycle(samples));
    EXPECT_EQ(1, proc->stats.ui8Disturbed);
    EXPECT_EQ(1, proc->stats.i32DisturbedKind);
    EXPECT_EQ(4, proc->i32HoldOff);
}

TEST_F(GyroProcessor, TheGnssVarianceFigureOfAVelocitySpeed)
{
    // The figure stays at 1250 between 2400 and 3000; halving the speed from 2400 to 1200
    // multiplies it by four.
    EXPECT_DOUBLE_EQ(1250.0, ZEL::vpGyroGpsVarianceFigure(3000));
    EXPECT_DOUBLE_EQ(1250.0, ZEL::vpGyroGpsVarianceFigure(2400));
    EXPECT_DOUBLE_EQ(5000.0, ZEL::vpGyroGpsVarianceFigure(1200));
}

TEST_F(GyroProcessor, ATurnCompletesBeyond30000Millidegrees)
{
    // The limit is exclusive: a change of exactly 30000 keeps the turn going, one millidegree more
    // completes it.
    for (double dEnd : {30000.0, 30001.0}) {
        ZEL::AVTurn turn;
        turn.i32State = ZEL::AVTURN_TURNING;
        turn.dStartHeading = 0.0;
        // The previous heading lies 1000 behind the new one, so this update adds 1000 to
        // dChangeValid in both passes, while the whole turn is measured from the start heading 0.
        proc->dPrevGpsHeading = dEnd - 1000.0;
        proc->bPrevGpsHeadingValid = true;
        const int32_t i32State = proc->updateTurn(turn, true, ZEL::GyroGpsCycle{}, dEnd, true);
        EXPECT_EQ(dEnd > 30000.0 ? ZEL::AVTURN_COMPLETE : ZEL::AVTURN_TURNING, i32State) << dEnd;
        EXPECT_DOUBLE_EQ(1000.0, turn.dChangeValid);
    }
}

TEST_F(GyroProcessor, ATurnIsValidOnlyStrictlyInsideTheE1Range)
{
    vpFLParams().dAVScaleFactor = 12.0;
    const ZEL::GyroGpsCycle gnss{true, 1250.0};
    // Only the middle value passes; 8.43 and 16.7 are rejected, since the range excludes its ends.
    for (double dE1 : {8.43, 12.0, 16.7}) {
        ZEL::AVTurn turn;
        turn.dStartHeading = turn.dFirstStartHeading = 0.0;
        turn.dEndHeading = 100000.0;
        turn.dChangeValid = turn.dChangeAll = 100000.0;
        // Chosen so that the evaluation gives back dE1 itself: for 12.0 the first figure is 12000
        // over a heading change of 100000 millidegrees.
        turn.turnPhase = {dE1 * 1000.0, 0.0, 10.0};
        turn.dDuration = 1.0;
        const ZEL::AVTurnResult result = proc->evaluateTurn(turn, gnss);
        EXPECT_DOUBLE_EQ(dE1, turn.dE1);
        EXPECT_EQ(dE1 == 12.0, turn.ui8Valid != 0) << dE1;
        EXPECT_EQ(dE1 == 12.0, result.bValid) << dE1;
        // Evaluating a turn does not store it, not even a valid one.
        EXPECT_TRUE(proc->history.empty());
    }
}

// The scale learner's GNSS heading counts only when a fix carries one: before any fix the getters
// answer heading 0 at 0,0, which must not start or end a turn.
TEST_F(GyroProcessor, OnlyTheHeadingOfAFixCountsForTheScaleLearner)
{
    struct Case {
        const char* name;
        uint8_t ui8Fixes;
        bool bDop;
        double dHeadingVariance;
        bool bValid;
    };
    // A heading counts when there is a fix, a DOP record and a known heading variance. The first
    // row lacks all three, the second only the variance and the fourth only the DOP record.
    const Case cases[] = {
        {"no fix yet", 0, false, VP_UNKNOWN_VARIANCE, false},
        {"a fix without a heading", 1, true, VP_UNKNOWN_VARIANCE, false},
        {"a fix with a heading", 1, true, 0.0076, true},
        {"a rejected fix", 1, false, 0.0076, false},
    };
    ASSERT_EQ(0, Cycle({}));
    GPSDOPMsg_t dop;
    for (const Case& c : cases) {
        kf().ui8GpsFixes = c.ui8Fixes;
        kf().pLastDOP = c.bDop ? &dop : nullptr;
        kf().gpsCurrent.position.set(0.767, 0.129, 1);
        kf().gpsCurrent.dHeading = 1.0;
        kf().gpsCurrent.dHeadingVariance = c.dHeadingVariance;
        // Preset to true, so the rows that expect false show that the step clears the flag and
        // does not merely leave it unset.
        proc->bPrevGpsHeadingValid = true;
        proc->processAVScale();
        EXPECT_EQ(c.bValid, proc->bPrevGpsHeadingValid) << c.name;
        // The filter holds radians and the learner whole millidegrees: 1.0 rad is 57295.78
        // millidegrees, rounded to 57296.
        EXPECT_DOUBLE_EQ(c.bValid ? 57296.0 : 0.0, proc->dPrevGpsHeading) << c.name;
    }
}

// The drive generator's gyro stream as raw counts of a gyro with zero offset 2040 and scale 12
// counts per degree per second, with GNSS headings of small noise: the turn learner keeps the
// scale near 12 and the AV0 output stays at the reference.
TEST_F(GyroProcessor, LearnersOnTheDriveGeneratorsGyroStream)
{
    vpdrive::DriveConfig config;
    config.durationMs = 240000;
    config.outageStartMs = config.outageEndMs = 200000;
    const vpdrive::Drive drive = vpdrive::generateDrive(config);
    vpFLParams().dAVScaleFactor = 12.0;
    kf().avScale.dVariance = 1.0;
    ASSERT_EQ(0, vpFLSetAV0Second(&system->fl, 2040, 0));
    GPSDOPMsg_t dop;
    kf().pLastDOP = &dop;
    kf().ui8GpsFixes = 1;

    testing::internal::CaptureStdout();
    // Kept across the loop: messages that belong to skipped truth records are collected at the
    // next full second, so none is lost.
    size_t next = 0;
    uint32_t ui32Noise = 1;
    for (const vpdrive::DriveTruth& truth : drive.truth) {
        // One processor cycle for each full second of the drive.
        if (truth.timeStamp % 1000 != 0) {
            continue;
        }
        std::vector<int32_t> samples;
        for (; next < drive.messages.size() && drive.messages[next].timeStamp <= truth.timeStamp; ++next) {
            const vpdrive::DriveMessage& m = drive.messages[next];
            if (m.type == VP_MSG_ANGULAR_VELOCITY) {
                // The rate is signed but travels in an unsigned field; without the cast a turn to
                // the negative side would become a huge positive rate.
                const double dMilliDegPerS = static_cast<int32_t>(m.as<AngVelMsg_t>().ui32Value);
                // Millidegrees per second to counts: 1000 becomes 2040 + 12 = 2052, and -1000
                // becomes 2028.
                samples.push_back(2040 + static_cast<int32_t>(std::lround(dMilliDegPerS * 12.0 / 1000.0)));
            } else if (m.type == VP_MSG_GPS_VELOCITY) {
                // Only velocities go through the GNSS object; position and heading are written
                // straight into the filter further down.
                GPSVelocityMsg velocity(m.as<GPSVelocityMsg_t>());
                EXPECT_EQ(1, gps->ProcessMessage(&velocity));
            }
        }
        // A fixed seed and unsigned wrap-around give the same noise in every run, so the tight
        // tolerances below are repeatable.
        ui32Noise = ui32Noise * 1103515245u + 12345u;
        const double dNoise = static_cast<double>((ui32Noise >> 16) % 200) - 100.0;  // +-0.1 degree
        // From 1e-5 degree to radians: a latitude of 5200000 is 52 degrees, about 0.9076 rad.
        kf().gpsCurrent.position.set(truth.lat * 1.7453292519943e-7, truth.lon * 1.7453292519943e-7, 1);
        // Adding a full circle before the modulo keeps the argument positive: a true heading of 0
        // with noise of -50 becomes 359950, not a negative angle.
        kf().gpsCurrent.dHeading = std::fmod(truth.heading + dNoise + 360000.0, 360000.0) / 57295.77951;
        kf().gpsCurrent.dHeadingVariance = 0.0076;
        kf().i32Speed = static_cast<int32_t>(truth.speed * 100.0);
        ASSERT_EQ(0, Cycle(samples));
    }
    testing::internal::GetCapturedStdout();
    size_t valid = 0;
    for (const ZEL::AVTurn& turn : proc->history) {
        if (turn.ui8Valid != 0) {
            ++valid;
            EXPECT_NEAR(12.0, turn.dE1, 0.1);
        }
    }
    EXPECT_GE(valid, 2u);  // the two right-angle turns of the route
    // Each applied turn went through the filter into the fusion layer.
    EXPECT_NEAR(12.0, vpFLParams().dAVScaleFactor, 0.01);
    // The variance started at 1.0, so a lower value shows that the filter took in measurements.
    EXPECT_LT(kf().avScale.dVariance, 1.0);
    EXPECT_EQ(7, kf().av0.i32State);
    EXPECT_EQ(2040, kf().av0.i32AV0);
}

// ---- on-road supervision ----

class GyroOnRoad : public GyroProcessor {
protected:
    void SetUp() override
    {
        GyroProcessor::SetUp();
        // Binds the links, because the tests below call the supervision steps directly instead of
        // running whole cycles.
        ASSERT_EQ(0, Cycle({}));
        PL& pl = system->pl;
        // Marks the PL's evaluations as new, so each supervision call takes in a value. A test
        // that wants no further value clears it.
        pl.bProbUpdate = 1;
        pl.flData.distValid = 1;
        pl.flData.dist = 200;
        pl.flData.drHdgVar = 1.0;
        pl.flData.gpsHdgVar = 1.0;
    }
    // Feeds the same GNSS evaluation value n times, one for each supervision call.
    void PushGps(int32_t i32Value, int n)
    {
        PLSegment segment;
        segment.gpsEvalRecord.m_ProbSegment = i32Value;
        system->pl.bestGPSSeg = &segment;
        for (int i = 0; i < n; ++i) {
            proc->processOnOffRoad(system->pl.flData);
        }
        // The segment lives on this function's stack, so the PL must not keep the pointer after
        // the return.
        system->pl.bestGPSSeg = nullptr;
    }
};

TEST_F(GyroOnRoad, GnssOnRoadNeedsThirtyValues)
{
    // One value short of the limit changes nothing and traces nothing; the thirtieth sets the
    // state in the processor and the PL, asks for GNSS feedback and adds one entry to the error
    // list.
    PushGps(500, 29);
    EXPECT_EQ(0, proc->ui8GpsOnRoad);
    EXPECT_EQ(0u, utErrGetCount(ctx.hErr));
    PushGps(500, 1);
    EXPECT_EQ(1, proc->ui8GpsOnRoad);
    EXPECT_EQ(1, system->pl.onOffRoad.gpsOnRoad);
    EXPECT_EQ(1, kf().ui8ForceGPSFeedback);
    EXPECT_EQ(1u, utErrGetCount(ctx.hErr));  // "GPS ONROAD"
}

TEST_F(GyroOnRoad, AHeadingDifferenceOf10000CountsAsAgreement)
{
    for (int32_t i32Difference : {10000, 10001}) {
        // Set again in each pass, because the agreeing pass lowers a counter. At a difference of
        // 10000 it goes from 3 to 2, at 10001 it stays.
        proc->i32C1 = proc->i32C2 = 3;
        system->pl.flData.gpsHdg = 20000;
        system->pl.flData.drHdg = 20000 + i32Difference;
        proc->processOnOffRoad(system->pl.flData);
        EXPECT_EQ(i32Difference == 10000 ? 2 : 3, proc->i32C2) << i32Difference;
    }
}

TEST_F(GyroOnRoad, ReAlignmentSetsTheGnssPositionAndGoesOnRoad)
{
    // Thirty values bring the GNSS side on road first, while the dead-reckoning side is set off
    // road below.
    PushGps(500, 30);
    PL& pl = system->pl;
    pl.onOffRoad.drOnRoad = 0;
    pl.flDataRaw.gps = FLPositionInfo{1300000, 5200000, {1.0, 0.0, 0.0, 1.0}};
    pl.flData.gpsHdg = 90000;
    pl.flData.drHdg = 120000;
    proc->i32C1 = 6;
    proc->i32C2 = 6;
    // Ten equal pairs in the processor's ring and five in the filter's consistency table give the
    // re-alignment its history of fixes.
    for (int i = 0; i < 10; ++i) {
        proc->ring.push(0.0, 100.0);
    }
    for (int i = 0; i < 5; ++i) {
        kf().gpsConsistency.adEntries[i][0] = 0.0;
        kf().gpsConsistency.adEntries[i][1] = 100.0;
    }
    // The entries were written past the table's own bookkeeping, so write index and fill count
    // have to be set by hand.
    kf().gpsConsistency.ui32Write = 5;
    kf().gpsConsistency.ui32Fill = 5;
    pl.bProbUpdate = 0;  // no new evaluation value this cycle
    proc->processOnOffRoad(pl.flData);
    ASSERT_EQ(1u, setPositionCalls().size());
    const SetPositionCall call = setPositionCalls()[0];
    EXPECT_EQ(3, call.flags);
    // Only flDataRaw was given this position, while flData.gps was left alone, so the setter must
    // have been fed from the raw copy. The heading comes from flData.
    EXPECT_EQ(1300000, call.lon);
    EXPECT_EQ(5200000, call.lat);
    EXPECT_EQ(90000, call.heading);
    EXPECT_EQ(4, call.mode);
    EXPECT_EQ(0, call.reset);
    EXPECT_EQ(PL_ROAD_ON, pl.onOffRoad.InternalState);
    EXPECT_EQ(1, pl.onOffRoad.IsOnRoad);
    EXPECT_EQ(0, proc->i32C1);
    EXPECT_EQ(0, proc->i32C2);
}

TEST_F(GyroOnRoad, TheGnssCheckResetsWithMode5)
{
    PushGps(500, 30);
    PL& pl = system->pl;
    // Dead reckoning and GNSS lie 1000 units apart in longitude, which is 0.01 degree or nearly
    // 700 m at latitude 52, while the variances are only 1.
    pl.flData.dr = FLPositionInfo{1300000, 5200000, {1.0, 0.0, 0.0, 1.0}};
    pl.flData.gps = FLPositionInfo{1301000, 5200000, {1.0, 0.0, 0.0, 1.0}};
    pl.flDataRaw.gps = pl.flData.gps;
    pl.flData.gpsHdg = 45000;
    for (int i = 0; i < 10; ++i) {
        proc->ring.push(0.0, 100.0);
        kf().gpsConsistency.adEntries[i][0] = 0.0;
        kf().gpsConsistency.adEntries[i][1] = 100.0;
    }
    kf().gpsConsistency.ui32Write = 10;
    kf().gpsConsistency.ui32Fill = 10;
    kf().gpsCurrent.i32FixIndex = 1;  // the next fix after the set-up cycle's
    proc->checkGPSRealign();
    ASSERT_EQ(1u, setPositionCalls().size());
    EXPECT_EQ(3, setPositionCalls()[0].flags);
    EXPECT_EQ(5, setPositionCalls()[0].mode);
    // Unlike the re-alignment from the on-road supervision, which passes mode 4 and no reset, this
    // path asks for a reset.
    EXPECT_EQ(1, setPositionCalls()[0].reset);
    EXPECT_EQ(45000, setPositionCalls()[0].heading);
    EXPECT_EQ(PL_ROAD_OFF, pl.onOffRoad.InternalState);  // not on road: its current state
}

class GyroGpsOnly : public GyroOnRoad {
protected:
    void SetUp() override
    {
        GyroOnRoad::SetUp();
        kf().pLastDOP = &dop;
        // Bit 4 of the mask declares entry 4 of the DOP array valid, which is the one filled
        // below.
        dop.ui16ValidMask = 0x10;
        dop.aui16Dop[4] = 1000;
        kf().ui8DRInitialised = 1;
        kf().drPosition.position.ui8Valid = 1;
        kf().gpsCurrent.position.set(0.9, 0.2, 1);
        kf().gpsCurrent.i32Speed = 1000;
        // The wheels report a distance of 0 with a known variance: they claim to stand still,
        // which differs from having no distance at all.
        kf().distance.dLastDistance = 0.0;
        kf().distance.dDistanceVariance = 1.0;
        PL& pl = system->pl;
        pl.flDataRaw.gps = FLPositionInfo{1300000, 5200000, {1.0, 0.0, 0.0, 1.0}};
        pl.flDataRaw.gpsHdgValid = 1;
        pl.flDataRaw.gpsHdg = 1000;
    }

    /// One fix a second, 10 m apart, standing wheels.
    void Fix(int32_t i32Index)
    {
        kf().gpsCurrent.i32FixIndex = i32Index;
        // 1.5e-6 rad of latitude is about 9.5 m on the ground. Position follows the index, so a
        // jump in the index is also a jump in place.
        kf().gpsCurrent.position.set(0.9 + i32Index * 1.5e-6, 0.2, 1);
        proc->checkGPSRealign();
    }

    GPSDOPMsg_t dop;
};

TEST_F(GyroGpsOnly, SilentWheelsWithAMovingFixSwitchToGnssOnlyAndBack)
{
    // 10 m/s over 9.5 m a fix: evidence once the speed sum passes 30000, the switch at 5.
    int32_t i = 1;
    // At 1000 cm/s a fix the sum reaches 30000 at the thirtieth fix, which is not yet beyond the
    // limit. Fixes 31 to 35 give the five pieces of evidence, hence 35. The bound of 60 ends the
    // loop should the switch not come.
    for (; i <= 60 && proc->ui32SensorMode == ZEL::GYRO_MODE_FUSION; ++i) {
        Fix(i);
    }
    EXPECT_EQ(35, i - 1);
    ASSERT_EQ(ZEL::GYRO_MODE_GPS_ONLY, proc->ui32SensorMode);
    EXPECT_EQ(1, system->fl.ui8ForcedGpsOnly);
    EXPECT_NE(0u, kf().ui32Reasons & ZEL::GYRO_GPS_ONLY_REASON);
    ASSERT_EQ(1u, setPositionCalls().size());
    // Entering this mode from the evidence sets the position once, with mode 8 and a reset.
    EXPECT_EQ(8, setPositionCalls()[0].mode);
    EXPECT_EQ(1, setPositionCalls()[0].reset);

    // Wheels again: 101 cm a cycle until more than 10000 cm.
    kf().distance.dLastDistance = 101.0;
    int cycles = 0;
    // 99 cycles of 101 cm make 9999 cm, still short of the limit; the hundredth makes 10100 cm and
    // switches back.
    while (proc->ui32SensorMode == ZEL::GYRO_MODE_GPS_ONLY && cycles < 200) {
        Fix(100 + cycles++);
    }
    EXPECT_EQ(100, cycles);
    EXPECT_EQ(0, system->fl.ui8ForcedGpsOnly);

    // Back to GNSS only without a reset: the first valid non-zero distance ends it at once.
    kf().distance.dLastDistance = 0.0;
    // Called directly, so none of the evidence above is involved.
    proc->switchSensorMode(ZEL::GYRO_MODE_GPS_ONLY);
    ASSERT_EQ(ZEL::GYRO_MODE_GPS_ONLY, proc->ui32SensorMode);
    kf().distance.dLastDistance = 5.0;
    // 5 cm are enough here, where the return after a reset needed more than 10000 cm.
    Fix(500);
    EXPECT_EQ(ZEL::GYRO_MODE_FUSION, proc->ui32SensorMode);
}

TEST_F(GyroGpsOnly, AFixIndexJumpClearsTheConsecutiveCount)
{
    Fix(1);
    Fix(2);
    Fix(3);
    EXPECT_EQ(3, proc->i32ConsecutiveFixes);  // the set-up cycle's fix 0 came first
    const int32_t i32Sum = proc->i32SpeedSum;
    // Index 4 is left out, so this fix does not follow the one before. The count falls to 0, while
    // the speed sum is neither increased nor cleared.
    Fix(5);
    EXPECT_EQ(0, proc->i32ConsecutiveFixes);
    EXPECT_EQ(i32Sum, proc->i32SpeedSum);  // no GNSS-only evidence this cycle
}

}  // namespace
