// The sensor classes over the template: frame forms and round trips, kind-byte failures, wheel
// types, the differential wheel-pulse frame header and runtime block, the temperature frame reader
// with its older form, and the camera object.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sensortestutil.h"
#include "zel/pos/vp/camerasensor.h"
#include "zel/pos/vp/vpaccelerometer.h"
#include "zel/pos/vp/vpangvel.h"
#include "zel/pos/vp/vpdiffspeedp.h"
#include "zel/pos/vp/vpexternalgyro.h"
#include "zel/pos/vp/vppressure.h"
#include "zel/pos/vp/vprev.h"
#include "zel/pos/vp/vpsas.h"
#include "zel/pos/vp/vpspeedp.h"
#include "zel/pos/vp/vptemp.h"

using namespace vp_test;
using zel::pos::vp::CameraSensor;
using zel::pos::vp::CameraSensorMessage;

namespace {

/// Fills every byte of a message struct with a pattern, then the time stamp.
template <typename Msg>
Msg Patterned(uint32_t ui32Time, uint8_t seed)
{
    // Byte i gets seed + 7 * i, cut to 8 bits, so fields which a frame leaves out are filled as
    // well and their loss can be seen. The time is copied over the first four bytes, which needs
    // ui32TimeStamp to be the first member of the struct.
    Msg msg;
    auto* p = reinterpret_cast<uint8_t*>(&msg.m_msg);
    for (size_t i = 0; i < sizeof msg.m_msg; ++i) {
        p[i] = static_cast<uint8_t>(seed + 7 * i);
    }
    std::memcpy(p, &ui32Time, sizeof ui32Time);
    return msg;
}

/// One class of the family: how to make it, what its frame carries.
struct FamilyRow {
    // The name is used for SCOPED_TRACE, so that a failure inside a loop over the table tells its
    // class.
    const char* name;
    std::function<ISensorObject*()> make;
    // The message types differ from class to class, hence the pointer to the common base. It takes
    // the time stamp and the pattern seed.
    std::function<std::unique_ptr<ISensorMessage>(uint32_t, uint8_t)> message;
    // Bytes of one message in the frame, its kind byte included but not the two count bytes.
    size_t messageBytes;
    // Compared as a whole with the reported error, since the classes word it differently.
    const char* kindText;
};

// Builds a row from the sensor class alone: Obj gives the object, and Obj::Message the message
// that fits it.
template <typename Obj>
FamilyRow Row(const char* name, size_t bytes, const char* kindText)
{
    return FamilyRow{name, [] { return new Obj(); },
                     [](uint32_t t, uint8_t seed) -> std::unique_ptr<ISensorMessage> {
                         return std::make_unique<typename Obj::Message>(Patterned<typename Obj::Message>(t, seed));
                     },
                     bytes, kindText};
}

// The sizes count the kind byte: 13 is 1 + 3 * 4, a kind byte and three 32-bit words.
// VPDiffSpeedPulse is tested on its own, because its constructor takes arguments and its frame has
// a wheel byte ahead of the messages.
const std::vector<FamilyRow>& Family()
{
    static const std::vector<FamilyRow> rows = {
        Row<VPAngVel>("AngVel", 13, "VPAngVel::readMessage Invalid MsgType in file"),
        Row<VPSpeedPulse>("SpeedPulse", 13, "VPSpeedPulse::Invalid MsgType in file"),
        Row<VPReverse>("Reverse", 13, "VPReverse::Invalid MsgType in file"),
        Row<VPSteerAngleSensor>("SteerAngle", 45, "VPSteerAngleSensor::readMessage Invalid MsgType in file"),
        Row<VPPressureSensor>("Pressure", 27, "VPPressureSensor::readMessage Invalid MsgType in file"),
        Row<VPTemperature>("Temperature", 13, "Invalid MsgType in file"),
        Row<VPAccelerometerSensor>("Accelerometer", 31, "VPAccelerometerSensor::readMessage Invalid MsgType in file"),
        Row<VPExternalGyro>("ExternalGyro", 23, "VPExternalGyro::readMessage Invalid MsgType in file"),
        Row<CameraSensor>("Camera", 101, "CameraSensor::readMessage Invalid MsgType in file"),
    };
    return rows;
}

class SensorClasses : public SensorTest {
protected:
    /// Puts the messages, closes the window and returns its frame.
    std::vector<uint8_t> FrameOf(ISensorObject& object, const std::vector<const ISensorMessage*>& messages)
    {
        // EXPECT and not ASSERT, since an ASSERT cannot be used in a function that returns a
        // value.
        for (const ISensorMessage* msg : messages) {
            EXPECT_EQ(1, object.ProcessMessage(msg));
        }
        // The messages go into the frame once CreateVesk has closed the window over them.
        EXPECT_EQ(0, object.CreateVesk(0));
        return Frame(object);
    }
};

// The template's peek, push back and skip, as the fusion layer takes a window.
template <typename Obj>
std::vector<typename Obj::Message> Window(Obj& object)
{
    std::vector<typename Obj::Message> out;
    EXPECT_EQ(0, object.CreateVesk(0));
    for (;;) {
        // The end of the window is a null pointer together with result 0, not an error code, so
        // the pointer is set to null on each turn and tested after the call.
        typename Obj::Message* msg = nullptr;
        EXPECT_EQ(0, object.vpBufferVeskGetNext(&msg, 1));
        if (msg == nullptr) {
            break;
        }
        out.push_back(*msg);
    }
    return out;
}

// Writer and reader are two objects, so that what the reader holds can have come from the frame
// alone. Comparing frames instead of fields lets one loop serve all the classes in the table.
TEST_F(SensorClasses, EveryClassRoundTripsItsMessagesThroughItsFrameForm)
{
    for (const FamilyRow& row : Family()) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<ISensorObject> writer(row.make());
        std::unique_ptr<ISensorObject> reader(row.make());
        ASSERT_EQ(0, Make(*writer));
        ASSERT_EQ(0, Make(*reader));
        const auto a = row.message(100, 1);
        // Another time and another seed, so that two messages swapped or written twice would
        // change the frame.
        const auto b = row.message(200, 50);
        const std::vector<uint8_t> frame = FrameOf(*writer, {a.get(), b.get()});
        // Two count bytes and then the messages: 2 + 2 * 13 = 28 for AngVel, 2 + 2 * 101 = 204 for
        // the camera. Byte 2 is therefore the kind byte of the first message, which is 0.
        EXPECT_EQ(2 + 2 * row.messageBytes, frame.size());
        EXPECT_EQ(0, frame[2]);
        EXPECT_EQ(0, Read(*reader, frame));
        EXPECT_EQ(0, reader->CreateVesk(0));
        // Written again from the reader's window, the frame is the same: every carried field
        // survived, and what the frame does not carry read back as 0 (checked per class below).
        EXPECT_EQ(frame, Frame(*reader));
        EXPECT_EQ(0, writer->Destroy());
        EXPECT_EQ(0, reader->Destroy());
    }
}

// The round trip through frames cannot show a field that is missing on both sides. Here such
// fields start with values other than 0, so a 0 read back proves that the frame left them out.
TEST_F(SensorClasses, FieldsTheFrameDoesNotCarryReadBackAsZero)
{
    VPAngVel gyro, gyroBack;
    ASSERT_EQ(0, Make(gyro));
    ASSERT_EQ(0, Make(gyroBack));
    // The frame carries time, value and status, the words 1, 2 and 3; the reason 4 and the
    // reserved words 5 and 6 are lost.
    const AngVelMsg sample(AngVelMsg_t{1, 2, 3, 4, {5, 6}});
    ASSERT_EQ(0, Read(gyroBack, FrameOf(gyro, {&sample})));
    const std::vector<AngVelMsg> back = Window(gyroBack);
    ASSERT_EQ(1u, back.size());
    EXPECT_EQ(1u, back[0].m_msg.ui32TimeStamp);
    EXPECT_EQ(2u, back[0].m_msg.ui32Value);
    EXPECT_EQ(3u, back[0].m_msg.ui32Status);
    EXPECT_EQ(0u, back[0].m_msg.ui32Reason);
    EXPECT_EQ(0u, back[0].m_msg.aui32Reserved[0]);
    EXPECT_EQ(0u, back[0].m_msg.aui32Reserved[1]);

    VPSpeedPulse pulses, pulsesBack;
    ASSERT_EQ(0, Make(pulses));
    ASSERT_EQ(0, Make(pulsesBack));
    // The negative count checks that the sign survives the 32-bit word; the reason 9 is not
    // carried.
    const SpeedPulseMsg pulse(SpeedPulseMsg_t{7, -12, 0, 9});
    ASSERT_EQ(0, Read(pulsesBack, FrameOf(pulses, {&pulse})));
    const std::vector<SpeedPulseMsg> pulseBack = Window(pulsesBack);
    ASSERT_EQ(1u, pulseBack.size());
    EXPECT_EQ(-12, pulseBack[0].m_msg.i32Pulses);
    EXPECT_EQ(0u, pulseBack[0].m_msg.ui32Reason);

    // The reverse flag travels as the u32 1.
    VPReverse reverse, reverseBack;
    ASSERT_EQ(0, Make(reverse));
    ASSERT_EQ(0, Make(reverseBack));
    const ReverseMsg engaged(ReverseMsg_t{5, 1, 0, 8});
    const std::vector<uint8_t> frame = FrameOf(reverse, {&engaged});
    ASSERT_EQ(2u + 13u, frame.size());
    // Offset 7 steps over two count bytes, the kind byte and the time stamp. The flag is one byte
    // in the struct but takes four in the frame.
    EXPECT_EQ(1u, U32At(frame, 2 + 1 + 4));
    ASSERT_EQ(0, Read(reverseBack, frame));
    const std::vector<ReverseMsg> reverseWindow = Window(reverseBack);
    ASSERT_EQ(1u, reverseWindow.size());
    EXPECT_EQ(1, reverseWindow[0].m_msg.ui8Reverse);
    EXPECT_EQ(0u, reverseWindow[0].m_msg.ui32Reason);

    // Pressure values come back as recorded (no rewriting of the second measured value).
    VPPressureSensor baro, baroBack;
    ASSERT_EQ(0, Make(baro));
    ASSERT_EQ(0, Make(baroBack));
    // The altitude is negative, so its sign is tested on the way too.
    const PressureMsg pressure(PressureMsg_t{3, 0, 4, 5, 6, 101325, -150, 7});
    ASSERT_EQ(0, Read(baroBack, FrameOf(baro, {&pressure})));
    const std::vector<PressureMsg> baroWindow = Window(baroBack);
    ASSERT_EQ(1u, baroWindow.size());
    EXPECT_EQ(-150, baroWindow[0].m_msg.i32Altitude);
    EXPECT_EQ(101325u, baroWindow[0].m_msg.ui32Pressure);
    EXPECT_EQ(7, baroWindow[0].m_msg.ui16Value3);
}

// Reading stops at the message with the wrong kind byte, but those before it are already in the
// ring and stay there. A caller that gets the error must therefore still expect new messages in
// the window.
TEST_F(SensorClasses, AWrongKindByteFailsWithTheClassTextAndKeepsTheEarlierMessages)
{
    for (const FamilyRow& row : Family()) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<ISensorObject> writer(row.make());
        std::unique_ptr<ISensorObject> reader(row.make());
        ASSERT_EQ(0, Make(*writer));
        ASSERT_EQ(0, Make(*reader));
        const auto a = row.message(1, 1);
        const auto b = row.message(2, 2);
        const auto c = row.message(3, 3);
        std::vector<uint8_t> frame = FrameOf(*writer, {a.get(), b.get(), c.get()});
        // For AngVel this is byte 2 + 2 * 13 = 28, just behind the second message.
        frame[2 + 2 * row.messageBytes] = 1;  // the third message's kind byte
        {
            UnlistedErrors errors;
            EXPECT_EQ(0x900Fu, NumberOf(Read(*reader, frame)));
            ASSERT_FALSE(errors.entries().empty());
            EXPECT_EQ(row.kindText, errors.entries().back().text);
        }
        // The window has to be closed first, as after a good read; it then holds the two messages
        // read before the failure.
        EXPECT_EQ(0, reader->CreateVesk(0));
        const std::vector<uint8_t> kept = Frame(*reader);
        EXPECT_EQ(2 + 2 * row.messageBytes, kept.size());
        EXPECT_EQ(0, writer->Destroy());
        EXPECT_EQ(0, reader->Destroy());
    }
}

// One byte is missing from the end while the count still says 1. The classes differ in how they
// notice it, so both error numbers are accepted, 0x900F and 0x9014.
TEST_F(SensorClasses, AFrameShorterThanItsCountFailsWithoutReadingBeyondIt)
{
    for (const FamilyRow& row : Family()) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<ISensorObject> writer(row.make());
        std::unique_ptr<ISensorObject> reader(row.make());
        ASSERT_EQ(0, Make(*writer));
        ASSERT_EQ(0, Make(*reader));
        const auto a = row.message(1, 1);
        std::vector<uint8_t> frame = FrameOf(*writer, {a.get()});
        frame.pop_back();
        const int result = Read(*reader, frame);
        EXPECT_LT(result, 0);
        EXPECT_TRUE(NumberOf(result) == 0x900Fu || NumberOf(result) == 0x9014u);
        EXPECT_EQ(0, writer->Destroy());
        EXPECT_EQ(0, reader->Destroy());
    }
}

// The error numbers are the same for all rows: 0x900C for a null argument, 0x900F for a runtime
// block of unknown version and 0x900B for an unknown parameter. The texts differ by class and are
// compared exactly.
TEST_F(SensorClasses, ClassTextsOfNullArgumentsAndRuntimeVersions)
{
    struct TextRow {
        const char* name;
        std::function<ISensorObject*()> make;
        const char* nullName;
        const char* nullValue;
        const char* runtime;
    };
    const TextRow rows[] = {
        {"AngVel", [] { return new VPAngVel(); }, "Name", "Value", "Invalid AngVel Runtime Version"},
        {"Reverse", [] { return new VPReverse(); }, "Name", "Value", "Invalid Reverse Runtime Version"},
        {"SpeedPulse", [] { return new VPSpeedPulse(); }, "pName", "pValue", "Invalid SpeedPulse Runtime Version"},
        {"Pressure", [] { return new VPPressureSensor(); }, "pName", "pValue", "Invalid VPPressure Runtime Version"},
        {"Temperature", [] { return new VPTemperature(); }, "Invalid Name", "Invalid Value",
         "Invalid Temperature Runtime Version"},
        {"Accelerometer", [] { return new VPAccelerometerSensor(); }, "pName", "pValue",
         "Invalid VPAccelerometer Runtime Version"},
        {"Camera", [] { return new CameraSensor(); }, "pName", "pValue", "Invalid Camera Runtime Version"},
    };
    for (const TextRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<ISensorObject> object(row.make());
        ASSERT_EQ(0, Make(*object));
        UnlistedErrors errors;
        EXPECT_EQ(0x900Cu, NumberOf(object->SetStringParam(nullptr, "1")));
        EXPECT_EQ(row.nullName, errors.entries().back().text);
        EXPECT_EQ(0x900Cu, NumberOf(object->SetStringParam("VPBUFFERSIZE", nullptr)));
        EXPECT_EQ(row.nullValue, errors.entries().back().text);
        // The first byte is the version. The blocks accepted in the wheel tests start with 0, so
        // the 1 here is refused.
        const uint8_t block[] = {1, 140, 0, 0};
        RawMemBuffer image;
        ASSERT_EQ(0, image.Assign(&ctx.utilities, block, sizeof block));
        EXPECT_EQ(0x900Fu, NumberOf(object->RestoreRuntime(&image)));
        EXPECT_EQ(row.runtime, errors.entries().back().text);
        uint16_t ui16Entries = 3;
        // The pointer is valid, so the refusal comes from the parameter number, which none of
        // these classes takes.
        EXPECT_EQ(0x900Bu, NumberOf(object->SetpParam(VP_PARAM_SP_WHEELTYPE + 1, &ui16Entries)));
        EXPECT_EQ(0, object->Destroy());
    }
}

// The wheel type can be set by text, by number and from a runtime block. A refused value leaves
// the type as it was.
TEST_F(SensorClasses, SpeedPulseWheelTypes)
{
    VPSpeedPulse pulses;
    ASSERT_EQ(0, Make(pulses, "QV SP"));
    EXPECT_EQ(0, pulses.SetStringParam("VPSP_WHEELTYPE", "VPSP_WHEELTYPE_LEFT"));
    EXPECT_EQ(VPSP_WHEELTYPE_LEFT, pulses.eWheelType);
    {
        UnlistedErrors errors;
        // The text must be the full constant name; "left" is not understood.
        EXPECT_EQ(0x9014u, NumberOf(pulses.SetStringParam("VPSP_WHEELTYPE", "left")));
        EXPECT_EQ("Invalid value per VPSP_WHEELTYPE", errors.entries().back().text);
    }
    EXPECT_EQ(VPSP_WHEELTYPE_LEFT, pulses.eWheelType);
    // 3 is outside the wheel types of this class, while 2 is VPSP_WHEELTYPE_RIGHT.
    uint32_t three = 3;
    EXPECT_EQ(0x9014u, NumberOf(pulses.SetpParam(VP_PARAM_SP_WHEELTYPE, &three)));
    uint32_t two = 2;
    EXPECT_EQ(0, pulses.SetpParam(VP_PARAM_SP_WHEELTYPE, &two));
    // Preset to a value other than the expected one, so a getter that wrote nothing would be
    // noticed.
    SPWheelType_t type = VPSP_WHEELTYPE_CENTER;
    EXPECT_EQ(0, vpSpeedPulseGetWheelType(&pulses, &type));
    EXPECT_EQ(VPSP_WHEELTYPE_RIGHT, type);
    EXPECT_EQ(0x900Cu, NumberOf(vpSpeedPulseGetWheelType(&pulses, nullptr)));
    // Checked after the call with the null pointer, so the failing path must have released the
    // lock as well.
    EXPECT_EQ(0, ctx.objectLock.depth());  // the lock is free again

    // The runtime block carries the wheel type after the entry count.
    RawMemBuffer counter;
    uint16_t bytes = 0;
    // The buffer has not been created, so this call writes no block and gives the size needed: one
    // version byte, two for the entry count and one for the wheel.
    ASSERT_EQ(0, pulses.SaveRuntime(1, &counter, &bytes, 257));
    EXPECT_EQ(4, bytes);
    // Version 0, entry count 140 with the low byte first, wheel type 1. The type was RIGHT until
    // now, so LEFT afterwards must come from the block.
    const uint8_t block[] = {0, 140, 0, 1};
    RawMemBuffer image;
    ASSERT_EQ(0, image.Assign(&ctx.utilities, block, sizeof block));
    EXPECT_EQ(0, pulses.RestoreRuntime(&image));
    EXPECT_EQ(VPSP_WHEELTYPE_LEFT, pulses.eWheelType);

    // 0x101 reads back as 1: bits above the low byte are not kept.
    EXPECT_EQ(0, pulses.SetPosSetFlag(0x101));
    EXPECT_EQ(1, pulses.GetPosSetFlag());
    EXPECT_EQ(0, pulses.Destroy());
}

// The wheel can come from the constructor, the object name, a parameter or a runtime block, and a
// later source replaces an earlier one. Messages read from a frame take their wheel from that
// frame.
TEST_F(SensorClasses, DiffSpeedPulseWheelFromNameParameterAndRuntime)
{
    VPDiffSpeedPulse rearRight(nullptr, 0);
    ASSERT_EQ(0, Make(rearRight, "DWS_RR"));
    EXPECT_EQ(4u, rearRight.GetWheelType());
    // The name is given, but its ending is not a known wheel, so Create replaces the 3 of the
    // constructor with 0. Without a name, as in the next object, the 3 stays.
    VPDiffSpeedPulse other(nullptr, 3);
    ASSERT_EQ(0, Make(other, "DWS_XX"));
    EXPECT_EQ(0u, other.GetWheelType());
    VPDiffSpeedPulse unnamed(nullptr, 3);
    ASSERT_EQ(0, Make(unnamed));
    EXPECT_EQ(3u, unnamed.GetWheelType());
    EXPECT_STREQ("DiffSpeedPulse Object", unnamed.GetName());

    EXPECT_EQ(0, other.SetStringParam("VP_DIFFSP_WHEELTYPE", "VP_DIFFSP_WHEELTYPE_LEFT_REAR"));
    EXPECT_EQ(3u, other.GetWheelType());
    // The comparison is case-sensitive: the same name in small letters is refused, and so is the
    // number 5. The wheel stays at 3 through both.
    EXPECT_EQ(0x9014u, NumberOf(other.SetStringParam("VP_DIFFSP_WHEELTYPE", "vp_diffsp_wheeltype_left_rear")));
    uint32_t five = 5;
    EXPECT_EQ(0x9014u, NumberOf(other.SetpParam(VP_PARAM_DIFFSP_WHEELTYPE, &five)));
    EXPECT_EQ(3u, other.GetWheelType());

    VPDiffSpeedPulse frontRight(nullptr, 0);
    ASSERT_EQ(0, Make(frontRight, "DWS_RF"));
    RawMemBuffer counter;
    uint16_t bytes = 0;
    // Saving takes two passes: the first, on a buffer not yet created, gives the size, and the
    // second writes into an image created with that size.
    ASSERT_EQ(0, frontRight.SaveRuntime(1, &counter, &bytes, 257));
    RawMemBuffer image;
    ASSERT_EQ(0, image.Create(&ctx.utilities, 1, bytes));
    ASSERT_EQ(0, frontRight.SaveRuntime(1, &image, &bytes, 257));
    const std::vector<uint8_t> block(image.GetBlock(), image.GetBlock() + bytes);
    // Version 0, entry count 0x008C = 140 with the low byte first, then wheel 2, which came from
    // the ending RF of the name.
    EXPECT_EQ((std::vector<uint8_t>{0x00, 0x8C, 0x00, 0x02}), block);
    VPDiffSpeedPulse restored(nullptr, 0);
    ASSERT_EQ(0, Make(restored, "DWS"));
    RawMemBuffer in;
    ASSERT_EQ(0, in.Assign(&ctx.utilities, block.data(), 4));
    EXPECT_EQ(0, restored.RestoreRuntime(&in));
    EXPECT_EQ(2u, restored.GetWheelType());

    // Two messages: 2 + 1 + 2 x 18 bytes; read back with the frame's wheel byte.
    EXPECT_EQ((std::vector<uint8_t>{0, 0}), Frame(rearRight));
    const DiffSpeedPulseMsg a(DiffSpeedPulseMsg_t{1, 10, 1, 0, 0, 1});
    const DiffSpeedPulseMsg b(DiffSpeedPulseMsg_t{2, 11, 0, 3, 1, 2});
    const std::vector<uint8_t> frame = FrameOf(rearRight, {&a, &b});
    ASSERT_EQ(39u, frame.size());
    // One wheel byte, taken from the object, stands behind the count and serves the whole frame.
    EXPECT_EQ(4, frame[2]);
    ASSERT_EQ(0, Read(restored, frame));
    const std::vector<DiffSpeedPulseMsg> back = Window(restored);
    ASSERT_EQ(2u, back.size());
    // Both messages get wheel 4 from the frame, although the reading object itself was restored to
    // wheel 2.
    EXPECT_EQ(4u, back[0].m_msg.ui32WheelIndex);
    EXPECT_EQ(4u, back[1].m_msg.ui32WheelIndex);
    EXPECT_EQ(1, back[0].m_msg.ui8Direction);
    EXPECT_EQ(1u, back[1].m_msg.ui32StatusBits);
    EXPECT_EQ(0, Read(restored, {0, 0}));  // an empty frame has no wheel byte
    for (VPDiffSpeedPulse* p : {&rearRight, &other, &unnamed, &frontRight, &restored}) {
        EXPECT_EQ(0, p->Destroy());
    }
}

// A system object that routes AV0 values to a recording zero-offset processor.
struct RecordingAV0 : IGyroAV0Processor {
    void setAV0(int32_t v, int32_t s, int32_t t) override
    {
        // The entry is ordered value, time, state, while the parameters come as value, state,
        // time.
        calls.push_back({v, t, s});
        // The base class still stores the value, so the test can look at aAV0 as well as at the
        // calls.
        IGyroAV0Processor::setAV0(v, s, t);
    }
    void update(FL*, const AngVelMsg_t*) override {}
    void endUpdate() override {}
    std::vector<VPAV0Entry_t> calls;
};

// The temperature object finds this system through the parent it is constructed with; the test
// checks that in pSystem. From here it gets the processor and the time that goes with the values.
struct FakeSystem : VPObject, IVPAV0Route {
    FakeSystem() : VPObject(VP_SIG_SYSTEM, "VP SYS", nullptr) {}
    int Destroy() override { return 0; }
    // The time is handed out through the pointer, and 4711 is a number easy to recognise in the
    // recorded calls.
    IGyroAV0Processor* GetGyroAV0Processor(int32_t* pi32UpdateTime) override
    {
        *pi32UpdateTime = 4711;
        return &processor;
    }
    RecordingAV0 processor;
};

// A message of the older form has 17 bytes, a kind byte and four words, where the current form has
// 13. The fourth word is the AV0 value, -20 - i, stored as a 32-bit two's complement. Three
// messages make 2 + 3 * 17 = 53 bytes.
FrameBytes OlderTemperatureFrame(uint32_t n)
{
    FrameBytes frame;
    frame.u16(n);
    for (uint32_t i = 0; i < n; ++i) {
        frame.u8(0).u32(100 + i).u32(0x8000 + i).u32(7).u32(static_cast<uint32_t>(-20 - static_cast<int>(i)));
    }
    return frame;
}

TEST_F(SensorClasses, OlderTemperatureFramesHandTheirAV0ValuesOn)
{
    FakeSystem system;
    VPTemperature temperature(&system);
    ASSERT_EQ(0, Make(temperature, "QV Temp"));
    EXPECT_EQ(&system, temperature.pSystem);
    const FrameBytes frame = OlderTemperatureFrame(3);
    ASSERT_EQ(53u, frame.data.size());
    // The last argument is the frame version: 6 selects the older form with four words.
    EXPECT_EQ(0, Read(temperature, frame.data, 6));
    const std::vector<TemperatureMsg> back = Window(temperature);
    ASSERT_EQ(3u, back.size());
    EXPECT_EQ(0x8002u, back[2].m_msg.ui32Temperature);
    ASSERT_EQ(3u, system.processor.calls.size());
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(-20 - static_cast<int32_t>(i), system.processor.calls[i].i32Value);
        EXPECT_EQ(8, system.processor.calls[i].i32State);
        EXPECT_EQ(4711, system.processor.calls[i].i32Time);
    }
    // The three values went to the same state, 8, so the table holds the last of them, -22, while
    // the recorder kept all three.
    EXPECT_EQ(-22, system.processor.aAV0[8].i32Value);

    // Under version 7 the fourth word's first byte is read as the next kind byte.
    VPTemperature current(&system);
    ASSERT_EQ(0, Make(current));
    // Version 7 takes 13 bytes for a message. The next kind byte is then the low byte of -20,
    // which is 0xEC and not 0, so the read fails after one message. The number of AV0 calls stays
    // at 3, as this form passes none on.
    EXPECT_EQ(0x900Fu, NumberOf(Read(current, frame.data, 7)));
    EXPECT_EQ(1u, Window(current).size());
    EXPECT_EQ(3u, system.processor.calls.size());
    EXPECT_EQ(0, temperature.Destroy());
    EXPECT_EQ(0, current.Destroy());
}

TEST_F(SensorClasses, TemperatureFramesShorterThanTheirCount)
{
    VPTemperature temperature;
    {
        UnlistedErrors quiet;  // no system above: the look-up reports, Create goes on
        ASSERT_EQ(0, Make(temperature));
    }
    EXPECT_EQ(nullptr, temperature.pSystem);
    FrameBytes frame;
    // The count says 2, but one message follows: 2 + 13 = 15 bytes. That first message is kept
    // when the second one fails.
    frame.u16(2).u8(0).u32(1).u32(20).u32(0);
    ASSERT_EQ(15u, frame.data.size());
    {
        UnlistedErrors errors;
        EXPECT_EQ(0x9014u, NumberOf(Read(temperature, frame.data)));
        EXPECT_EQ("Buffer too small.", errors.entries().back().text);
        // A single byte cannot even hold the two-byte count.
        EXPECT_EQ(0x9014u, NumberOf(Read(temperature, {1})));
        EXPECT_EQ(0x900Cu, NumberOf(temperature.ReadVeskFromBuffer(nullptr, 0, 0, nullptr)));
        EXPECT_EQ("Invalid pData", errors.entries().back().text);
        FrameBytes truncated;
        // The third word of the message is missing, so nothing of it may reach the ring.
        truncated.u16(1).u8(0).u32(1).u32(2);
        EXPECT_EQ(0x9014u, NumberOf(Read(temperature, truncated.data)));
    }
    EXPECT_EQ(0, Read(temperature, {0, 0}));  // the empty window of every step
    // The one message is from the first frame; the reads that failed after it and the empty frame
    // added nothing.
    EXPECT_EQ(1u, Window(temperature).size());
    {
        UnlistedErrors errors;
        // The name belongs to the speed pulse object and is refused here, whatever the value.
        EXPECT_EQ(0x900Bu, NumberOf(temperature.SetStringParam("VPSP_WHEELTYPE", "x")));
        EXPECT_EQ("Invalid parameter type", errors.entries().back().text);
    }
    EXPECT_EQ(0, temperature.SetStringParam("VPBUFFERSIZE", "40000"));
    // The entry count is held at 65534, the largest even number that fits into 16 bits.
    EXPECT_EQ(65534, temperature.GetRing().ui16Entries);
    EXPECT_EQ(0, temperature.Destroy());
}

TEST_F(SensorClasses, CameraObjectDefaultsAndRing)
{
    CameraSensor camera;
    ASSERT_EQ(0, Make(camera));
    EXPECT_STREQ("CameraSensor Object", camera.GetName());
    EXPECT_EQ(30, camera.GetRing().ui16Entries);
    EXPECT_EQ(136u, sizeof(CameraSensorMessage));
    // The storage address is kept to see whether the size set next allocates a new ring. A size of
    // 15 leaves the ring of 30 entries in place, so the pointer stays valid.
    const uint8_t* storage = camera.GetRing().pFirst;
    EXPECT_EQ(0, camera.SetStringParam("VPBUFFERSIZE", "15"));
    EXPECT_EQ(storage, camera.GetRing().pFirst);  // not re-created

    // A frame with two lines filled and two left at their defaults.
    CameraSensorMessage msg;
    msg.m_msg.ui32TimeStamp = 9;
    msg.m_msg.ui16Value5 = 3;
    msg.m_msg.aLines[0] = {1, 2, 3, 4, 5, 6, 7, 1, 0};
    msg.m_msg.aLines[1] = {11, 12, 13, 14, 15, 16, 17, 4, 6};
    const std::vector<uint8_t> frame = FrameOf(camera, {&msg});
    ASSERT_EQ(2u + 101u, frame.size());
    EXPECT_EQ(1, frame[2 + 17 + 4]);  // line code 1 follows the first two values
    CameraSensor back;
    ASSERT_EQ(0, Make(back));
    ASSERT_EQ(0, Read(back, frame));
    const std::vector<CameraSensorMessage> window = Window(back);
    ASSERT_EQ(1u, window.size());
    const zel::pos::vp::CameraLine_t& line = window[0].m_msg.aLines[1];
    EXPECT_EQ(13, line.ui16Value3);
    EXPECT_EQ(16, line.ui8Value6);
    EXPECT_EQ(17u, line.ui32Value7);
    EXPECT_EQ(6, line.ui8Code2);
    // Lines that were not filled travel with their defaults 255, 5 and 7; they do not turn into
    // zeros.
    for (int k = 2; k < 4; ++k) {
        EXPECT_EQ(255, window[0].m_msg.aLines[k].ui8Value6);
        EXPECT_EQ(5, window[0].m_msg.aLines[k].ui8Code1);
        EXPECT_EQ(7, window[0].m_msg.aLines[k].ui8Code2);
    }

    // The 31st message of an interval with nothing older unconsumed overflows.
    CameraSensor full;
    ASSERT_EQ(0, Make(full));
    for (int i = 0; i < 31; ++i) {
        // ProcessMessage returns 1 even for the 31st message in a ring of 30, so the caller gets
        // no sign of the overflow here.
        EXPECT_EQ(1, full.ProcessMessage(&msg));
    }
    // The loss shows up as a diagnostic event, whose first value is the argument given to
    // CreateVesk, 77.
    EXPECT_EQ(0, full.CreateVesk(77));
    VPDiagEvent_t event{};
    EXPECT_EQ(1, vpDiagGetEvent(&diag, &event, VP_DIAG_SENSOR_OVERFLOW));
    EXPECT_EQ(77, event.i32FirstValue);
    for (CameraSensor* p : {&camera, &back, &full}) {
        EXPECT_EQ(0, p->Destroy());
    }
}

}  // namespace
