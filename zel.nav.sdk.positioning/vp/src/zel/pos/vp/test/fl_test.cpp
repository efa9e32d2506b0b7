// The fusion layer: registration by ObjectID, message routing, the processor list and the
// fusion-layer parameters with their checks.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "vptestcontext.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/vpdiag.h"
#include "zel/pos/vp/vpfl.h"
#include "zel/pos/vp/vpflcb.h"
#include "zel/pos/vp/vpflparams.h"
#include "zel/pos/vp/vpgps.h"
#include "zel/pos/vp/vpsas.h"
#include "zel/pos/vp/vpspeedp.h"

namespace {

/// A speed-pulse object that counts the messages it is given.
class CountingSpeedPulse : public VPSpeedPulse {
public:
    // Counts and then passes the message on, so the object behaves like an ordinary one for the
    // fusion layer.
    int ProcessMessage(const ISensorMessage* pMsg) override
    {
        ++received;
        return VPSpeedPulse::ProcessMessage(pMsg);
    }
    int received = 0;
};

class FLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The diagnosis object comes first because the fusion layer is created with a pointer to
        // it.
        ASSERT_EQ(0, diag.Create(&ctx.utilities, "Diag"));
        ASSERT_EQ(0, vpFLCreate(&fl, &ctx.utilities, &diag, nullptr));
    }

    // Creates the object with the shared message lock but does not register it. That is left to
    // the test, since registration is often what is being checked.
    int Make(ISensorObject& object, const char* name = nullptr)
    {
        return object.Create(&ctx.utilities, &diag, name, ctx.messageLock.handle());
    }

    /// The text of the error of a code.
    std::string LastText(int code)
    {
        utErrRecord_t* pRecord = nullptr;
        // A failed lookup gives an empty text, so a wrong code shows up as a failed comparison and
        // not as a null access.
        if (utErrGetRecord(ctx.hErr, code, &pRecord) < 0 || pRecord == nullptr || pRecord->pszMessage == nullptr) {
            return std::string();
        }
        return pRecord->pszMessage;
    }

    // The order matters on destruction: fl goes first, then the diagnosis object it points to,
    // then the utilities that both use.
    vp_test::VPTestContext ctx;
    VPDiag diag;
    FL fl;
};

TEST_F(FLTest, CreateGivesTheDefaults)
{
    EXPECT_EQ(VP_SIG_FL, fl.GetSignature());
    EXPECT_STREQ("FL Layer", fl.GetName());
    EXPECT_EQ(1400, fl.i16BufferSize);
    EXPECT_EQ(50, fl.i16DrTimeStampTol);
    EXPECT_EQ(500, fl.i16GpsTimeStampTol);
    EXPECT_NE(nullptr, fl.pRing);
    // The filter holds its own pointer to the layer's delta array. The two must agree, also after
    // the array has been replaced.
    EXPECT_EQ(fl.pDeltaInfo, fl.kf.pDeltaInfo);
    EXPECT_EQ(0x4001u, vp_test::NumberOf(vpFLCreate(&fl, nullptr, &diag, nullptr)));
}

TEST_F(FLTest, ASecondGpsIsRefusedAndASecondSteeringAngleReplacesTheFirst)
{
    VPGPS gps1;
    VPGPS gps2;
    ASSERT_EQ(0, Make(gps1));
    ASSERT_EQ(0, Make(gps2));
    EXPECT_EQ(0, FLRegister(&fl, &gps1));
    // The refusal leaves the first GPS in place. A steering angle sensor, below, replaces its
    // predecessor without an error.
    const int rc = FLRegister(&fl, &gps2);
    EXPECT_EQ(VP_ERR_VALUE, vp_test::NumberOf(rc));
    EXPECT_EQ("GPS object has already been registered", LastText(rc));
    EXPECT_EQ(&gps1, fl.pGPS);

    VPSteerAngleSensor sas1;
    VPSteerAngleSensor sas2;
    ASSERT_EQ(0, Make(sas1));
    ASSERT_EQ(0, Make(sas2));
    EXPECT_EQ(0, FLRegister(&fl, &sas1));
    EXPECT_EQ(0, FLRegister(&fl, &sas2));
    EXPECT_EQ(&sas2, fl.pSteerAngle);

    EXPECT_EQ(0, vpFLUnregisterObject(&fl, &gps1));
    EXPECT_EQ(nullptr, fl.pGPS);
    // Unregistering the same object again is an error, not a silent success.
    EXPECT_EQ("Sensor object is not registered", LastText(vpFLUnregisterObject(&fl, &gps1)));
}

TEST_F(FLTest, SpeedPulsesReachTheCentreObjectOnly)
{
    CountingSpeedPulse left;
    CountingSpeedPulse right;
    ASSERT_EQ(0, Make(left));
    ASSERT_EQ(0, Make(right));
    // The wheel type is set before registration, since FLRegister goes by it when it assigns the
    // object. The centre objects below set none, so centre is the default.
    ASSERT_EQ(0, left.SetStringParam("VPSP_WHEELTYPE", "VPSP_WHEELTYPE_LEFT"));
    ASSERT_EQ(0, right.SetStringParam("VPSP_WHEELTYPE", "VPSP_WHEELTYPE_RIGHT"));
    ASSERT_EQ(0, FLRegister(&fl, &left));
    ASSERT_EQ(0, FLRegister(&fl, &right));
    const SpeedPulseMsg pulses;
    // A message without a receiver is dropped and still returns 0; success does not mean that an
    // object got it.
    EXPECT_EQ(0, vpFLProcessMessage(&fl, &pulses));  // no centre object: dropped
    CountingSpeedPulse center;
    ASSERT_EQ(0, Make(center));
    ASSERT_EQ(0, FLRegister(&fl, &center));
    EXPECT_EQ(0, vpFLProcessMessage(&fl, &pulses));
    EXPECT_EQ(1, center.received);
    EXPECT_EQ(0, left.received);
    EXPECT_EQ(0, right.received);
    CountingSpeedPulse center2;
    ASSERT_EQ(0, Make(center2));
    EXPECT_EQ("Center speed pulse object has already been registered", LastText(FLRegister(&fl, &center2)));
}

TEST_F(FLTest, MessageTypesOutsideTheRoutingTableFail)
{
    for (int type : {10, 11}) {
        struct Raw {
            uint32_t ui32TimeStamp;
        };
        // The temporary unique_ptr lives until the end of the full expression, so the raw pointer
        // is valid throughout the call.
        const int rc = type == 10 ? vpFLProcessMessage(&fl, std::make_unique<TSensorMsg<Raw, 10>>().get())
                                  : vpFLProcessMessage(&fl, std::make_unique<TSensorMsg<Raw, 11>>().get());
        EXPECT_EQ(VP_ERR_ID, vp_test::NumberOf(rc)) << type;
        EXPECT_EQ("unknown message type in FL::MapMessageToObject", LastText(rc));
    }
    // A null message is ignored, unlike one of an unknown type.
    EXPECT_EQ(0, vpFLProcessMessage(&fl, nullptr));
}

TEST_F(FLTest, TheProcessorListHoldsEveryProcessorOnce)
{
    struct Counter : ISensorMessageProcessor {
        int processMessage(const ISensorMessage&) override { return ++n; }
        int beginCycle() override { return 1; }
        int endCycle() override { return 1; }
        int n = 0;
    } a, b;
    // The result is 1 if the list changed and 0 if it did not, as for a duplicate or a null
    // pointer. Removal reports in the same way.
    EXPECT_EQ(1, vpFLAddMessageProcessor(&fl, &a));
    EXPECT_EQ(0, vpFLAddMessageProcessor(&fl, &a));
    EXPECT_EQ(0, vpFLAddMessageProcessor(&fl, nullptr));
    EXPECT_EQ(1, vpFLAddMessageProcessor(&fl, &b));
    // The layer is a processor itself and hands the message to the listed ones. Had the duplicate
    // been stored, a.n would be 2.
    fl.processMessage(SpeedPulseMsg());
    EXPECT_EQ(1, a.n);
    EXPECT_EQ(1, b.n);
    EXPECT_EQ(1, vpFLRemoveMessageProcessor(&fl, &a));
    EXPECT_EQ(0, vpFLRemoveMessageProcessor(&fl, &a));
}

TEST_F(FLTest, ParameterChecksDifferBetweenTextAndValue)
{
    // The text path accepts 1000, whereas the value path holds the same parameter to 1 to 500. A
    // value read back from the parameters may therefore be refused by SetpParam.
    EXPECT_EQ(0, fl.SetStringParam("VPFL_DRCOV_HDGFACTOR", "1000"));
    EXPECT_EQ(1000u, vpFLParams().ui32DrCovHdgFactor);
    // SetpParam gets a bare address, so the variable must have the type of the parameter: uint32_t
    // for 77, int32_t for 80, uint8_t for 39 and int16_t for 86.
    uint32_t value = 1000;
    const int rc = fl.SetpParam(77, &value);
    EXPECT_EQ(VP_ERR_PARAM, vp_test::NumberOf(rc));
    EXPECT_EQ("Invalid range for VPFL_DRCOV_HDGFACTOR: should be [1,500]", LastText(rc));
    value = 400;
    EXPECT_EQ(0, fl.SetpParam(77, &value));
    EXPECT_EQ(400u, vpFLParams().ui32DrCovHdgFactor);
}

TEST_F(FLTest, HeadingToleranceIsGivenInMillidegrees)
{
    EXPECT_EQ(0, fl.SetStringParam("VPFL_GPSFUSION_HDGTOL", "2500"));
    // 2500 millidegrees are 2.5 degrees; the parameter itself is kept in radians.
    EXPECT_NEAR(0.043633, vpFLParams().dGpsFusionHdgTol, 1e-6);
    // 200 degrees are out of range. The result is negative and the earlier tolerance stays.
    EXPECT_GT(0, fl.SetStringParam("VPFL_GPSFUSION_HDGTOL", "200000"));
    EXPECT_NEAR(0.043633, vpFLParams().dGpsFusionHdgTol, 1e-6);
    int32_t value = 1000;
    EXPECT_EQ(0, fl.SetpParam(80, &value));
    EXPECT_NEAR(0.017453293, vpFLParams().dGpsFusionHdgTol, 1e-9);
}

TEST_F(FLTest, TheBufferSizeOnlyGrows)
{
    FLLogicalMsg_t* pRing = fl.pRing;
    // A smaller size is accepted with 0 but has no effect: the ring is not even reallocated.
    EXPECT_EQ(0, fl.SetStringParam("VPBUFFERSIZE", "100"));
    EXPECT_EQ(1400, fl.i16BufferSize);
    EXPECT_EQ(pRing, fl.pRing);
    EXPECT_EQ(0, fl.SetStringParam("VPBUFFERSIZE", "2000"));
    EXPECT_EQ(2000, fl.i16BufferSize);
    // Growing replaces the delta array, so the filter's pointer and capacity have to follow. A
    // stale pointer would refer to released memory.
    EXPECT_EQ(fl.pDeltaInfo, fl.kf.pDeltaInfo);
    EXPECT_EQ(2000u, fl.kf.ui32DeltaCapacity);
    // Zero is an error, unlike a valid size that is merely smaller.
    const int rc = fl.SetStringParam("VPBUFFERSIZE", "0");
    EXPECT_EQ(VP_ERR_VALUE, vp_test::NumberOf(rc));
    EXPECT_EQ("Invalid logical message buffer size", LastText(rc));
    EXPECT_EQ(2000, fl.i16BufferSize);
}

TEST_F(FLTest, ARejectedValueKeepsTheOldOneAndTheDerivedConstants)
{
    ASSERT_EQ(0, fl.SetStringParam("VPFL_TICKS_PERSAMPLE", "50"));
    // Derived from two parameters: the sample interval of 0.1 divided by 50 ticks is 0.002
    // seconds.
    EXPECT_DOUBLE_EQ(0.1 / 50, fl.kf.dSecondsPerTick);
    // Zero ticks would make the derived constant a division by zero. In this table, text that
    // cannot be interpreted gives VP_ERR_VALUE, while a number out of range or a parameter that
    // cannot be set gives VP_ERR_PARAM.
    const struct {
        const char* pszName;
        const char* pszValue;
        uint32_t ui32Number;
    } cases[] = {
        {"VPFL_TICKS_PERSAMPLE", "0", VP_ERR_PARAM},
        {"VPFL_INS_SAMPLERATE", "0", VP_ERR_PARAM},
        {"VPFL_INS_SAMPLERATE", "-1.5", VP_ERR_PARAM},
        {"VPFL_AVLEARNFLAG", "yes", VP_ERR_VALUE},
        {"VPFL_GYRO_TEMP_WEIGHT", "6", VP_ERR_PARAM},
        {"VPFL_HEADING_SENSOR", "VPFL_COMPASS", VP_ERR_VALUE},
        {"VPFL_NOTUSED1", "1", VP_ERR_PARAM},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.ui32Number, vp_test::NumberOf(fl.SetStringParam(c.pszName, c.pszValue))) << c.pszName;
    }
    EXPECT_EQ(50, vpFLParams().i16TicksPerSample);
    EXPECT_DOUBLE_EQ(0.1, vpFLParams().dInsSampleRate);
    EXPECT_EQ(1, vpFLParams().ui8AVLearnFlag);
    // The constant must still match the kept parameters after all the refusals.
    EXPECT_DOUBLE_EQ(0.1 / 50, fl.kf.dSecondsPerTick);
}

TEST_F(FLTest, ParametersOfTheFilter)
{
    EXPECT_EQ(0, fl.SetStringParam("VPFL_DPPLEARNFLAG", "false"));
    EXPECT_EQ(0, vpFLParams().ui8DppLearnFlag);
    EXPECT_EQ(0, fl.SetStringParam("VPFL_CENTER_DPP", "2.0"));
    EXPECT_DOUBLE_EQ(2.0, fl.kf.aWheels[VPSP_WHEELTYPE_CENTER].dDpp);
    // Setting the distance per pulse also sets its variance, the square of 5 % of 2.0, so the
    // wheel counts as learned.
    EXPECT_DOUBLE_EQ(0.01, fl.kf.aWheels[VPSP_WHEELTYPE_CENTER].dDppVariance);
    EXPECT_EQ(0, fl.SetStringParam("VPFL_DISTANCE_SENSOR", "VPFL_DIFFERENTIAL_SPEED_PULSE"));
    // The symbolic name is stored as its number.
    EXPECT_EQ(2u, vpFLParams().ui32DistanceSensor);
    // A flag given by value must be 0 or 1.
    uint8_t flag = 2;
    EXPECT_EQ("Invalid boolean value: VPFL_PLFEEDBACK", LastText(fl.SetpParam(39, &flag)));
    int16_t negative = -1;
    EXPECT_EQ(VP_ERR_VALUE, vp_test::NumberOf(fl.SetpParam(86, &negative)));
    EXPECT_EQ(VP_ERR_PARAM, vp_test::NumberOf(fl.SetStringParam("VPFL_GPSOUTAGE_DRMAXDISTANCE", "50001")));
    EXPECT_EQ(0, fl.SetStringParam("VPFL_AVOFFSET", "2050"));
    // The offset goes straight into the filter's state, not just into the parameters.
    EXPECT_EQ(2050, fl.kf.av0.i32AV0);
}

}  // namespace

namespace {

TEST_F(FLTest, HeadingAndPositionCallbacks)
{
    // 2147483647, the largest int32_t, stands for no heading. The position is taken over, and the
    // heading variance stays at -1.
    ASSERT_EQ(0, FLSetVehicleStateCB(&fl, 3, 1100000, 4800000, 2147483647, 0));
    int32_t hdg = 0;
    double var = 0.0;
    ASSERT_EQ(0, FLGetDRHeadingCB(&fl, &hdg, &var));
    EXPECT_EQ(-1.0, var);  // the heading stays invalid
    FLPositionInfo pos{};
    // Starts at 1 so that the 0 expected below must have been written by the call.
    int32_t reset = 1;
    ASSERT_EQ(0, vpFLGetDRPositionCB(&fl, &pos, &reset));
    EXPECT_EQ(1100000, pos.i32Lon);
    EXPECT_EQ(4800000, pos.i32Lat);
    EXPECT_NEAR(4000000.0 * 8.069703495e-5, pos.adCovariance[0], 1e-6);
    EXPECT_EQ(0, reset);

    // With 2 as the second argument only the heading is set, here 45000 millidegrees.
    ASSERT_EQ(0, FLSetVehicleStateCB(&fl, 2, 0, 0, 45000, 0));
    ASSERT_EQ(0, FLGetDRHeadingCB(&fl, &hdg, &var));
    // The expected value repeats the conversion to radians and back, including its rounding,
    // because the filter keeps the heading in radians.
    EXPECT_EQ(vpRoundHalfAway(45000 * 1.7453293e-5 * 57295.77951), hdg);
    // The second factor is 57295.77951 squared, from square radians to square millidegrees. The
    // product is about 25,000,000, a standard deviation of 5 degrees.
    EXPECT_NEAR(0.007615435495 * 3282806350.0, var, 1e-3);

    // Without a fix the call still succeeds; the variance of -1 is what tells the caller that the
    // heading is not usable.
    ASSERT_EQ(0, FLGetGPSHeadingCB(&fl, &hdg, &var));
    EXPECT_EQ(0, hdg);
    EXPECT_EQ(-1.0, var);
    int32_t time = 5;
    ASSERT_EQ(0, vpFLGetGPSPositionCB(&fl, &pos, &time));
    EXPECT_EQ(0, pos.i32Lat);
    EXPECT_EQ(-1.0, pos.adCovariance[3]);
    EXPECT_EQ(0, time);
    EXPECT_EQ(VP_ERR_NULL_ARG, vp_test::NumberOf(FLGetDRHeadingCB(&fl, nullptr, &var)));
    EXPECT_EQ("pHdg", LastText(FLGetDRHeadingCB(&fl, nullptr, &var)));
}

TEST_F(FLTest, DistanceSpeedAndDeltaCallbacks)
{
    // The filter state is written directly, so the test covers selection and rounding without
    // running a step.
    fl.kf.distance.dLastDistance = 12.5;
    fl.kf.distance.dCycleDistance = -100.5;
    fl.kf.distance.dDistanceVariance = 4.0;
    int32_t dist = 0;
    double var = 0.0;
    // The last argument selects the distance: 1 for the last one, 0 for that of the cycle. Halves
    // round away from zero, so 12.5 gives 13 and -100.5 gives -101.
    ASSERT_EQ(0, FLGetDistanceCB(&fl, &dist, &var, 1));
    EXPECT_EQ(13, dist);
    ASSERT_EQ(0, FLGetDistanceCB(&fl, &dist, &var, 0));
    EXPECT_EQ(-101, dist);
    EXPECT_EQ(4.0, var);
    DRDeltaInfo* pDeltas = nullptr;
    int32_t n = -1;
    ASSERT_EQ(0, FLGetDRDeltaInfoCB(&fl, &pDeltas, &n));
    // The caller gets the layer's own array, not a copy, so the pointer is good only until the
    // array is replaced, for example by a larger buffer size.
    EXPECT_EQ(fl.pDeltaInfo, pDeltas);
    EXPECT_EQ(0, n);
    EXPECT_EQ("pSpeed", LastText(FLGetSpeedCB(&fl, nullptr, &var)));
    int32_t speed = -1;
    ASSERT_EQ(0, vpFLGetGPSSpeed(&fl, &speed));
    EXPECT_EQ(0, speed);  // no fix in this step
    // Filled with values other than zero so that clearing can be seen.
    GPSFixDeltaInfo delta{5, 1.0, 2, 3};
    vpFLGPSFixDeltaInfoClear(&delta);
    EXPECT_EQ(0, delta.i32Distance);
    ASSERT_EQ(0, vpFLGetGPSFixDeltaInfo(&fl, &delta));
    // The same through the table map matching installs.
    const FLCallBacks table = vpFLMakeCallBacks(&fl);
    EXPECT_EQ(&fl, table.hFL);
    // The table holds plain functions, so the layer's handle has to be passed back as the first
    // argument.
    ASSERT_EQ(0, table.pfGetDistance(table.hFL, &dist, &var, 1));
    EXPECT_EQ(13, dist);
}

TEST_F(FLTest, GpsOnlyModeStaysWhileAnotherReasonIsSet)
{
    // The last argument is a bit that names the reason. The mode stays on as long as one such bit
    // is set.
    EXPECT_EQ(0, vpFLSetGPSOnlyMode(&fl, 1, 0x1));
    EXPECT_EQ(0, vpFLSetGPSOnlyMode(&fl, 1, VPFL_GPSONLY_EXTERNAL));
    EXPECT_EQ(1, vpFLIsGPSOnly(&fl));
    // The external reason is cleared, but -1 reports that the mode could not be left because 0x1
    // still holds it.
    EXPECT_EQ(-1, vpFLSetGPSOnlyMode(&fl, 0, VPFL_GPSONLY_EXTERNAL));
    EXPECT_EQ(1, vpFLIsGPSOnly(&fl));
    EXPECT_EQ(KF_SENSOR_GPS, fl.kf.ui32CurrentMode);
    EXPECT_EQ(0, vpFLSetGPSOnlyMode(&fl, 0, 0x1));
    EXPECT_EQ(0, vpFLIsGPSOnly(&fl));
    // Once the last reason is gone, the filter returns to the mode that was requested, which was
    // remembered in the meantime.
    EXPECT_EQ(fl.kf.ui32RequestedMode, fl.kf.ui32CurrentMode);
    // A switch value other than 0 or 1 is refused.
    EXPECT_EQ(-1, vpFLSetGPSOnlyMode(&fl, 2, 0));
}

}  // namespace

#include "zel/pos/vp/vpangvel.h"
#include "zel/pos/vp/vpdiffspeedp.h"
#include "zel/pos/vp/vpdil.h"
#include "zel/pos/vp/vpflstep.h"
#include "zel/pos/vp/vptemp.h"

namespace {

/// A fusion layer with a data-interface layer, so that every step closes the objects' windows.
class FLStep : public FLTest {
protected:
    void SetUp() override
    {
        // The base SetUp has to run first: it creates the diagnosis object and the layer used
        // below.
        FLTest::SetUp();
        ASSERT_EQ(0, vpDILCreate(&dil, &ctx.utilities, &diag, nullptr));
        ASSERT_EQ(0, vpFLSetDIL(&fl, &dil));
    }

    // An object has to be registered with both layers: the data-interface layer closes its window
    // in a step, and the fusion layer routes messages to it.
    void Add(ISensorObject& object, const char* name = nullptr)
    {
        ASSERT_EQ(0, Make(object, name));
        ASSERT_EQ(0, vpDILRegister(&dil, &object));
        ASSERT_EQ(0, FLRegister(&fl, &object));
    }

    /// Kinds and times of the ring after a step, oldest first.
    std::vector<std::pair<int32_t, uint32_t>> Ring()
    {
        std::vector<std::pair<int32_t, uint32_t>> items;
        const uint32_t n = static_cast<uint32_t>(fl.i16BufferSize);
        for (uint32_t i = 0; i < fl.step.ui32Count; ++i) {
            // The oldest entry lies ui32Count places behind the write index. Adding n first keeps
            // the unsigned subtraction from going below zero: with n 10, count 10 and write 2, it
            // starts at 2.
            const FLLogicalMsg_t& e = fl.pRing[(fl.step.ui32Write + n - fl.step.ui32Count + i) % n];
            uint32_t t = 0;
            if (e.i32Kind == FL_MSG_GPS) {
                // A fix is stored as a payload that begins with its time, and other entries point
                // to a message. memcpy reads the time without assuming alignment.
                std::memcpy(&t, e.pPayload, sizeof t);
            } else {
                t = e.pMsg->getTimeStamp();
            }
            items.emplace_back(e.i32Kind, t);
        }
        return items;
    }

    uint16_t Events(uint16_t id)
    {
        // Zeroed first, so an event without a record counts as 0.
        VPDiagEvent_t ev{};
        vpDiagGetEvent(&diag, &ev, id);
        return ev.ui16Count;
    }

    template <class Msg>
    void Send(uint32_t t)
    {
        typename Msg::MsgStruct m;
        m.ui32TimeStamp = t;
        // The message is a local and is gone before the step runs. The tests rely on the receiving
        // object keeping its own copy.
        Msg msg(m);
        ASSERT_EQ(0, vpFLProcessMessage(&fl, &msg));
    }
    void Gps(uint16_t type, uint32_t t)
    {
        if (type == VP_MSG_GPS_POSITION) {
            Send<GPSPositionMsg>(t);
        } else if (type == VP_MSG_GPS_VELOCITY) {
            Send<GPSVelocityMsg>(t);
        } else {
            Send<GPSDOPMsg>(t);
        }
    }
    // Position, velocity and DOP with one time form a complete fix, which appears in the ring as a
    // single entry.
    void Fix(uint32_t t)
    {
        Gps(VP_MSG_GPS_POSITION, t);
        Gps(VP_MSG_GPS_VELOCITY, t);
        Gps(VP_MSG_GPS_DOP, t);
    }

    // A member of the derived class, so it is destroyed before fl, which still holds a pointer to
    // it.
    VPDIL dil{nullptr};
};

TEST_F(FLStep, EqualTimesMergeInTheirOrder)
{
    VPAngVel gyro;
    VPTemperature temperature;
    VPSpeedPulse pulses;
    VPGPS gps;
    Add(gyro, "QV AngVel");
    Add(temperature, "QV Temp");
    Add(pulses, "QV SP");
    Add(gps, "Trimble GPS");
    AngVelMsg_t av;
    av.ui32TimeStamp = 100;
    TemperatureMsg_t tm;
    tm.ui32TimeStamp = 100;
    SpeedPulseMsg_t sp;
    sp.ui32TimeStamp = 200;
    // Sent before the angular velocity of the same time, but expected after it: equal times are
    // ordered by kind, not by arrival.
    ASSERT_EQ(0, vpFLProcessMessage(&fl, std::make_unique<TemperatureMsg>(tm).get()));
    ASSERT_EQ(0, vpFLProcessMessage(&fl, std::make_unique<AngVelMsg>(av).get()));
    ASSERT_EQ(0, vpFLProcessMessage(&fl, std::make_unique<SpeedPulseMsg>(sp).get()));
    Fix(200);  // same time as the pulses: after them
    sp.ui32TimeStamp = 900;
    ASSERT_EQ(0, vpFLProcessMessage(&fl, std::make_unique<SpeedPulseMsg>(sp).get()));
    Fix(899);  // a millisecond earlier: before them
    ASSERT_EQ(0, vpFLStartPositioning(&fl, 1000));
    const std::vector<std::pair<int32_t, uint32_t>> expected = {
        {FL_MSG_ANGVEL, 100}, {FL_MSG_TEMPERATURE, 100}, {FL_MSG_CENTER_PULSE, 200},
        {FL_MSG_GPS, 200},    {FL_MSG_GPS, 899},         {FL_MSG_CENTER_PULSE, 900}};
    EXPECT_EQ(expected, Ring());
}

TEST_F(FLStep, DataObjectsByName)
{
    auto* pulses = new VPSpeedPulse;  // the data-interface layer's destroy-all deletes its objects
    Add(*pulses, "QV SP");
    VPObject* pObject = nullptr;
    // The layer's own name finds the layer itself; other names are looked up among the registered
    // objects.
    ASSERT_EQ(0, vpFLGetDataObject(&fl, "FL Layer", &pObject));
    EXPECT_EQ(&fl, pObject);
    ASSERT_EQ(0, vpFLGetDataObject(&fl, "QV SP", &pObject));
    EXPECT_EQ(pulses, pObject);
    EXPECT_EQ("ObjectName NULL", LastText(vpFLGetDataObject(&fl, nullptr, &pObject)));
    // From here on pulses points to a deleted object. The layer's signature is cleared too, so a
    // further step is refused with VP_ERR_SIG_FL.
    ASSERT_EQ(0, vpFLDestroyAll(&fl));
    EXPECT_EQ(0, fl.GetSignature());
    EXPECT_EQ(VP_ERR_SIG_FL, vp_test::NumberOf(vpFLStartPositioning(&fl, 1000)));
}

TEST_F(FLStep, FourWheelsAtOneTimeInWheelOrder)
{
    VPDiffSpeedPulse wheels[4];
    const char* names[] = {"DWS_LF", "DWS_RF", "DWS_LR", "DWS_RR"};
    for (int i = 0; i < 4; ++i) {
        Add(wheels[i], names[i]);
    }
    for (uint32_t t : {100u, 200u}) {
        // Sent out of order on purpose, so that the order 1 to 4 in the ring cannot come from
        // arrival.
        for (uint32_t w : {4u, 2u, 3u, 1u}) {
            DiffSpeedPulseMsg_t m;
            m.ui32TimeStamp = t;
            m.ui32WheelIndex = w;
            ASSERT_EQ(0, vpFLProcessMessage(&fl, std::make_unique<DiffSpeedPulseMsg>(m).get()));
        }
    }
    ASSERT_EQ(0, vpFLStartPositioning(&fl, 1000));
    std::vector<uint32_t> order;
    const uint32_t n = static_cast<uint32_t>(fl.i16BufferSize);
    for (uint32_t i = 0; i < fl.step.ui32Count; ++i) {
        // The same index calculation as in Ring(), repeated because that helper returns kind and
        // time but not the wheel.
        const FLLogicalMsg_t& e = fl.pRing[(fl.step.ui32Write + n - fl.step.ui32Count + i) % n];
        order.push_back(dynamic_cast<const DiffSpeedPulseMsg*>(e.pMsg)->m_msg.ui32WheelIndex);
    }
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4, 1, 2, 3, 4}), order);
}

TEST_F(FLStep, MembersTooFarApartFormNoFix)
{
    VPGPS gps;
    Add(gps, "Trimble GPS");
    Gps(VP_MSG_GPS_POSITION, 1000);
    Gps(VP_MSG_GPS_VELOCITY, 1200);
    // 600 ms after the position, beyond the default tolerance of 500. The velocity is only 400 ms
    // away from this message, but it cannot form a fix without a position and is dropped as well.
    Gps(VP_MSG_GPS_DOP, 1600);
    ASSERT_EQ(0, vpFLStartPositioning(&fl, 3000));
    EXPECT_TRUE(Ring().empty());
    EXPECT_EQ(1, Events(VPFL_EVENT_POSITION_DROPPED));
    EXPECT_EQ(1, Events(VPFL_EVENT_VELOCITY_DROPPED));
}

TEST_F(FLStep, AMessageAfterAnOpenFixWaitsForTheNextStep)
{
    VPSpeedPulse pulses;
    VPGPS gps;
    Add(pulses, "QV SP");
    Add(gps, "Trimble GPS");
    // A position alone opens a fix that may still be completed.
    Gps(VP_MSG_GPS_POSITION, 900);
    SpeedPulseMsg_t sp;
    sp.ui32TimeStamp = 1000;
    ASSERT_EQ(0, vpFLProcessMessage(&fl, std::make_unique<SpeedPulseMsg>(sp).get()));
    ASSERT_EQ(0, vpFLStartPositioning(&fl, 1000));
    // The pulse at 1000 is due in this step but is held back. Merged now, it would stand in front
    // of the fix of time 900 that is completed later.
    EXPECT_TRUE(Ring().empty());
    Gps(VP_MSG_GPS_VELOCITY, 950);
    Gps(VP_MSG_GPS_DOP, 950);
    ASSERT_EQ(0, vpFLStartPositioning(&fl, 2000));
    // The fix takes the time of its position, 900, not the 950 of the two later members, and so
    // comes before the pulse.
    EXPECT_EQ((std::vector<std::pair<int32_t, uint32_t>>{{FL_MSG_GPS, 900}, {FL_MSG_CENTER_PULSE, 1000}}), Ring());
}

TEST_F(FLStep, ABackwardStepTimeResynchronises)
{
    VPAngVel gyro;
    Add(gyro, "QV AngVel");
    AngVelMsg_t av;
    av.ui32TimeStamp = 5000;
    ASSERT_EQ(0, vpFLProcessMessage(&fl, std::make_unique<AngVelMsg>(av).get()));
    ASSERT_EQ(0, vpFLStartPositioning(&fl, 5000));
    EXPECT_EQ(5000u, fl.step.ui32LastMerged);
    // Older than the last merged time of 5000. Without resynchronising, the layer would treat it
    // as late data, and so would all that follows until 5000 is reached again.
    av.ui32TimeStamp = 900;
    ASSERT_EQ(0, vpFLProcessMessage(&fl, std::make_unique<AngVelMsg>(av).get()));
    ASSERT_EQ(0, vpFLStartPositioning(&fl, 1000));
    EXPECT_EQ(1, Events(VPFL_EVENT_RESYNC));
    EXPECT_EQ((std::vector<std::pair<int32_t, uint32_t>>{{FL_MSG_ANGVEL, 900}}), Ring());
    // The merge time has gone back as well, so the next step continues from the new time base.
    EXPECT_EQ(900u, fl.step.ui32LastMerged);
}

TEST(FLStepRing, TenEntriesKeepTheLastTenOfTwelve)
{
    vp_test::VPTestContext ctx;
    VPDiag diag;
    ASSERT_EQ(0, diag.Create(&ctx.utilities, "Diag"));
    FL fl;
    // Set before vpFLCreate, which allocates the ring with this size. A later change through
    // VPBUFFERSIZE could only enlarge it, so the fixture with its finished layer is no use here.
    fl.i16BufferSize = 10;
    ASSERT_EQ(0, vpFLCreate(&fl, &ctx.utilities, &diag, nullptr));
    VPDIL dil(nullptr);
    ASSERT_EQ(0, vpDILCreate(&dil, &ctx.utilities, &diag, nullptr));
    ASSERT_EQ(0, vpFLSetDIL(&fl, &dil));
    VPAngVel gyro;
    ASSERT_EQ(0, gyro.Create(&ctx.utilities, &diag, "QV AngVel", ctx.messageLock.handle()));
    ASSERT_EQ(0, vpDILRegister(&dil, &gyro));
    ASSERT_EQ(0, FLRegister(&fl, &gyro));
    for (uint32_t i = 1; i <= 12; ++i) {
        AngVelMsg_t av;
        // Times 10 to 120. Ten places keep 30 to 120; 10 and 20 are overwritten, which gives the
        // two overflow events.
        av.ui32TimeStamp = i * 10;
        ASSERT_EQ(0, vpFLProcessMessage(&fl, std::make_unique<AngVelMsg>(av).get()));
    }
    ASSERT_EQ(0, vpFLStartPositioning(&fl, 1000));
    EXPECT_EQ(10u, fl.step.ui32Count);
    // In a full ring the place to be written next holds the oldest entry.
    const FLLogicalMsg_t& oldest = fl.pRing[fl.step.ui32Write % 10];
    EXPECT_EQ(30u, oldest.pMsg->getTimeStamp());
    VPDiagEvent_t ev{};
    vpDiagGetEvent(&diag, &ev, VPFL_EVENT_RING_OVERFLOW);
    EXPECT_EQ(2, ev.ui16Count);
}

}  // namespace

#include "outagedrive.h"
#include "zel/pos/vp/camerasensor.h"
#include "zel/pos/vp/vppressure.h"

namespace {

TEST_F(FLStep, ADriveMessageByMessageKeepsTheFilterBound)
{
    vp_test::OutageDrive outage;
    VPGPS gps;
    VPAngVel gyro;
    VPTemperature temperature;
    VPPressureSensor pressure;
    zel::pos::vp::CameraSensor camera;
    VPDiffSpeedPulse wheels[4];
    Add(gps, "Trimble GPS");
    Add(gyro, "QV AngVel");
    Add(temperature, "QV Temp");
    Add(pressure);
    Add(camera);
    const char* names[] = {"DWS_LF", "DWS_RF", "DWS_LR", "DWS_RR"};
    for (int i = 0; i < 4; ++i) {
        Add(wheels[i], names[i]);
    }
    // The wheels start with the distance per pulse of the recorded drive and a small variance, so
    // the drive tests the fusion and not the learning from nothing.
    const double dDpp = outage.config().distancePerPulse;
    VPSpeedFilterState_t wheel;
    vpFilterStateInit(&wheel);
    vpSpeedFilterInit(&wheel);
    wheel.dDpp = dDpp;
    wheel.dDppVariance = 1e-4;
    DWSSensorProcessor& rear = fl.kf.rearDWS;
    rear.setWheelRecords(wheel, wheel);
    // The heading calculation has records of its own, which need the same distance per pulse as
    // the wheel records above.
    rear.aRecords[DWS_HEADING_LEFT].dDpp = dDpp;
    rear.aRecords[DWS_HEADING_RIGHT].dDpp = dDpp;
    rear.dWheelTrack = outage.config().track;

    const vpdrive::Drive& drive = outage.drive();
    // Lives outside the step loop, so a message is sent once and the next step goes on where the
    // last one stopped.
    size_t next = 0;
    for (uint32_t t = outage.firstStep(); t <= outage.lastStep(); t += 1000) {
        // All messages up to the step time must be in before the step starts. The loop stops at
        // the first later one, so it needs the messages sorted by time.
        for (; next < drive.messages.size() && drive.messages[next].timeStamp <= t; ++next) {
            // Released at the end of each pass, before the step that uses its data.
            const std::unique_ptr<ISensorMessage> msg = vpdrive::toSensorMessage(drive.messages[next]);
            ASSERT_EQ(0, vpFLProcessMessage(&fl, msg.get()));
        }
        ASSERT_EQ(0, vpFLStartPositioning(&fl, t));
        ASSERT_EQ(0, FLEndPositioningCB(&fl, nullptr));
        // The position is taken after the step has been closed, so it belongs to time t.
        outage.track(t, fl.kf.drPosition);
    }
    // The bounds are judged once, over the whole drive, after the last step.
    outage.expectWithinBounds();
}

}  // namespace
