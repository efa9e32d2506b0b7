// Object list and diagnosis events.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testsensor.h"
#include "utlist.h"
#include "vptestcontext.h"
#include "zel/pos/vp/vpdil.h"

using namespace vp_test;

namespace {

// The context is declared before the diagnosis object and so is destroyed after it, which keeps
// the utilities alive as long as their user. A failed assertion in SetUp makes gtest skip the test
// body.
class Diag : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, diag.Create(&ctx.utilities, "Diag")); }
    VPTestContext ctx;
    VPDiag diag;
};

// The 16-bit count reaches 65535 and the next event takes it to 1 instead of 0, because a count of
// 0 marks an event that is not set. The first value stays 1000 from the first call, while the last
// value follows each call up to 66535.
TEST_F(Diag, CountsWrapToOneAndKeepTheFirstValue)
{
    for (int i = 0; i < 65536; ++i) {
        ASSERT_EQ(0, vpDiagSetEvent(&diag, 1, 1000 + i));
    }
    VPDiagEvent_t event{};
    EXPECT_EQ(1, vpDiagGetEvent(&diag, &event, 1));
    EXPECT_EQ(1, event.ui16Count);
    EXPECT_EQ(1000, event.i32FirstValue);
    EXPECT_EQ(1000 + 65535, event.i32LastValue);
}

// The id is both input and output: the walk resumes after the id passed in and writes back the one
// it finds. Ids run from 0 to 11, so 12 is the end mark, and reaching it also hands back an event
// with count 0.
TEST_F(Diag, FirstAndNextWalkTheSetEvents)
{
    vpDiagSetEvent(&diag, 4, 40);
    vpDiagSetEvent(&diag, 9, 90);
    VPDiagEvent_t event{};
    uint16_t id = 0;
    EXPECT_EQ(1, vpDiagGetFirstEvent(&diag, &event, &id));
    EXPECT_EQ(4, id);
    EXPECT_EQ(40, event.i32FirstValue);
    EXPECT_EQ(1, vpDiagGetNextEvent(&diag, &event, &id));
    EXPECT_EQ(9, id);
    EXPECT_EQ(0, vpDiagGetNextEvent(&diag, &event, &id));
    EXPECT_EQ(12, id);
    EXPECT_EQ(0, event.ui16Count);
    // Starting from 11, the highest id, there is nothing left to look at, so the call ends the
    // walk with 0.
    id = 11;
    EXPECT_EQ(0, vpDiagGetNextEvent(&diag, &event, &id));

    EXPECT_EQ(0, vpDiagClearEvent(&diag, 4));
    EXPECT_EQ(0, vpDiagGetEvent(&diag, &event, 4));
    // For clearing, 12 stands for all events: event 9 was still set, yet the walk afterwards finds
    // nothing. Set and get refuse the same 12 as an invalid id.
    EXPECT_EQ(0, vpDiagClearEvent(&diag, 12));
    EXPECT_EQ(0, vpDiagGetFirstEvent(&diag, &event, &id));
    EXPECT_EQ(12, id);
}

TEST_F(Diag, InvalidIdsAndObjectsAreRefused)
{
    // A result packs an error number and a severity together, so the two are taken apart before
    // comparing. A bad id is only a warning.
    const int set = vpDiagSetEvent(&diag, 12, 1);
    EXPECT_EQ(VP_ERR_ID, NumberOf(set));
    EXPECT_EQ(UT_ERR_SEV_WARNING, SeverityOf(set));
    VPDiagEvent_t event{};
    EXPECT_EQ(VP_ERR_ID, NumberOf(vpDiagGetEvent(&diag, &event, 12)));
    // Since 12 is a valid argument for clearing, 13 is the first id that it refuses.
    EXPECT_EQ(VP_ERR_ID, NumberOf(vpDiagClearEvent(&diag, 13)));
    EXPECT_EQ(VP_ERR_NULL_ARG, NumberOf(vpDiagGetEvent(&diag, nullptr, 1)));
    uint16_t id = 0;
    EXPECT_EQ(VP_ERR_NULL_ARG, NumberOf(vpDiagGetFirstEvent(&diag, &event, nullptr)));
    // Overwriting the signature makes the object look like one that is no longer valid; the walk
    // functions check it before use.
    diag.ui16Signature = VP_SIG_NONE;
    EXPECT_EQ(VP_ERR_SIG_DIAG, NumberOf(vpDiagGetFirstEvent(&diag, &event, &id)));
    EXPECT_EQ(0, vpDiagSetEvent(&diag, 1, 1));  // setting checks no signature
    EXPECT_EQ(VP_ERR_NO_UTILITIES, NumberOf(diag.Create(nullptr, nullptr)));
}

// Sensors are created on the heap and handed to the list, and the fixture keeps no pointers to
// them. Releasing them is left to DestroyAll in TearDown, so a test that unregisters a sensor must
// destroy and delete it itself.
class DIL : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, diag.Create(&ctx.utilities, "Diag"));
        ASSERT_EQ(0, vpDILCreate(&dil, &ctx.utilities, &diag, "VP DIL"));
    }
    void TearDown() override
    {
        // gtest calls TearDown even after a failed SetUp, so the list is torn down only if it
        // still carries its signature.
        if (dil.GetSignature() == VP_SIG_DIL) {
            EXPECT_EQ(0, dil.DestroyAll());
        }
    }
    TestSensor* Add(const char* name)
    {
        auto* sensor = new TestSensor(&dil);
        // These checks are EXPECT and not ASSERT because gtest's ASSERT macros return without a
        // value and cannot be used in a function that returns a pointer.
        EXPECT_EQ(0, sensor->Create(&ctx.utilities, &diag, name, ctx.messageLock.handle()));
        EXPECT_EQ(0, vpDILRegister(&dil, sensor));
        return sensor;
    }

    VPTestContext ctx;
    VPDiag diag;
    VPDIL dil{nullptr};
};

TEST_F(DIL, FindsItselfAndItsObjectsByThirtyCharacterNames)
{
    TestSensor* gyro = Add("QV AngVel");
    TestSensor* longName = Add("A sensor with a rather long name beyond");
    VPObject* found = nullptr;
    EXPECT_EQ(0, vpDILGetObjectByName(&dil, "VP DIL", &found));
    EXPECT_EQ(&dil, found);
    EXPECT_EQ(0, vpDILGetObjectByName(&dil, "QV AngVel", &found));
    EXPECT_EQ(gyro, found);
    // Only the first 30 characters count. Both names share "A sensor with a rather long na", which
    // is exactly 30, so the different endings do not matter.
    EXPECT_EQ(0, vpDILGetObjectByName(&dil, "A sensor with a rather long naXYZ", &found));
    EXPECT_EQ(longName, found);
    // An unknown name is no error: the call returns 0 and sets the pointer to null, so callers
    // must test the pointer and not just the result.
    EXPECT_EQ(0, vpDILGetObjectByName(&dil, "QV SP", &found));
    EXPECT_EQ(nullptr, found);
    EXPECT_EQ(VP_ERR_NULL_ARG, NumberOf(vpDILGetObjectByName(&dil, nullptr, &found)));
    utList_o* list = nullptr;
    EXPECT_EQ(0, vpDILGetList(&dil, &list));
    // The list object answers to its own name but is not an entry of its own list, hence 2 and not
    // 3.
    EXPECT_EQ(2, utListSize(list));
    EXPECT_EQ(gyro->GetParent(), &dil);
}

TEST_F(DIL, UnregisterTakesOutOnlyAListedObject)
{
    TestSensor* gyro = Add("QV AngVel");
    // This sensor was never registered, so taking it out gives a warning and leaves the list as it
    // was.
    TestSensor outside;
    const int code = vpDILUnRegister(&dil, &outside);
    EXPECT_EQ(VP_ERR_ID, NumberOf(code));
    EXPECT_EQ(UT_ERR_SEV_WARNING, SeverityOf(code));
    EXPECT_EQ(VP_ERR_NULL_ARG, NumberOf(vpDILUnRegister(&dil, nullptr)));
    EXPECT_EQ(0, vpDILUnRegister(&dil, gyro));
    VPObject* found = nullptr;
    EXPECT_EQ(0, vpDILGetObjectByName(&dil, "QV AngVel", &found));
    EXPECT_EQ(nullptr, found);
    // After unregistering, the caller owns the sensor again; DestroyAll in TearDown no longer
    // reaches it.
    EXPECT_EQ(0, gyro->Destroy());
    delete gyro;
}

TEST_F(DIL, HasNoParametersAndChecksItsSignature)
{
    uint16_t value = 1;
    // The null check comes before the parameter check, as the same id 36 gives two different
    // errors. By name, a known parameter that the list does not support differs from a name that
    // is not known at all.
    EXPECT_EQ(VP_ERR_PARAM, NumberOf(dil.SetpParam(36, &value)));
    EXPECT_EQ(VP_ERR_NULL_ARG, NumberOf(dil.SetpParam(36, nullptr)));
    EXPECT_EQ(VP_ERR_PARAM, NumberOf(dil.SetStringParam("VPBUFFERSIZE", "1")));
    EXPECT_EQ(VP_ERR_ID, NumberOf(dil.SetStringParam("NOPE", "1")));
    VPDIL other(nullptr);
    other.ui16Signature = VP_SIG_NONE;
    EXPECT_EQ(VP_ERR_SIG_DIL, NumberOf(vpDILCreateVesk(&other, 1)));
    EXPECT_EQ(VP_ERR_NO_UTILITIES, NumberOf(vpDILCreate(&other, nullptr, nullptr, nullptr)));
    // Creation does not need a valid signature beforehand, and it accepts a null diagnosis object
    // and a null name; the latter is replaced by a default name.
    ASSERT_EQ(0, vpDILCreate(&other, &ctx.utilities, nullptr, nullptr));
    EXPECT_STREQ("DIL Layer Object", other.GetName());
    EXPECT_EQ(0, other.Destroy());
}

// A record file: the directory block, then one frame block per sensor object and step.
class DILRecord : public DIL {
protected:
    struct Block {
        uint8_t type;
        uint8_t id;
        std::string payload;
    };
    // Splits the bytes into blocks: one byte type, one byte id, a 16-bit payload length in host
    // byte order, then the payload. The length is copied with memcpy because its position may be
    // unaligned. A payload cut short is returned as far as it goes, and the loop then ends.
    static std::vector<Block> Blocks(const std::string& bytes)
    {
        std::vector<Block> blocks;
        size_t pos = 0;
        while (pos + 4 <= bytes.size()) {
            uint16_t length = 0;
            std::memcpy(&length, bytes.data() + pos + 2, 2);
            blocks.push_back({static_cast<uint8_t>(bytes[pos]), static_cast<uint8_t>(bytes[pos + 1]),
                              bytes.substr(pos + 4, length)});
            pos += 4 + length;
        }
        return blocks;
    }
    // The pointer refers to the block's own string, so the block must outlive its use.
    static const uint8_t* Data(const Block& block) { return reinterpret_cast<const uint8_t*>(block.payload.data()); }
    static uint16_t Length(const Block& block) { return static_cast<uint16_t>(block.payload.size()); }
};

TEST_F(DILRecord, FramesAreWrittenAndPlayedBackIntoTheNamedObjects)
{
    TestSensor* gyro = Add("QV AngVel");
    TestSensor* speed = Add("QV SP");
    MemoryOutput file(&ctx.utilities);
    const VPVersionInfo_t version{7, 1234};
    ASSERT_EQ(0, vpDILBeginWriteFile(&dil, file.hIO, &version));
    gyro->Put(1, 11);
    gyro->Put(2, 12);
    speed->Put(1, 21);
    ASSERT_EQ(0, vpDILCreateVesk(&dil, 5));
    ASSERT_EQ(0, vpDILWriteVeskToFile(&dil));
    ASSERT_EQ(0, dil.EndWriteFile());
    EXPECT_EQ(0, vpDILWriteVeskToFile(&dil));  // no record file: nothing

    const std::vector<Block> blocks = Blocks(file.bytes());
    ASSERT_EQ(3u, blocks.size());
    EXPECT_EQ(VP_BLOCK_DIL_DIRECTORY, blocks[0].type);
    // The directory is one count byte followed by 31 bytes per name, 30 characters and a closing
    // zero. Two names make 63 bytes and start at offsets 1 and 32.
    ASSERT_EQ(2u * 31 + 1, blocks[0].payload.size());
    EXPECT_EQ(2, blocks[0].payload[0]);
    EXPECT_STREQ("QV AngVel", blocks[0].payload.c_str() + 1);
    EXPECT_STREQ("QV SP", blocks[0].payload.c_str() + 32);
    EXPECT_EQ(VP_BLOCK_SENSOR_FRAME, blocks[1].type);
    // A frame block's id is the object's position in the list, counted from 1. The gyro was
    // registered first and gets 1, the speed sensor gets 2.
    EXPECT_EQ(1, blocks[1].id);
    // Two bytes lead the payload, followed by the gyro's two messages.
    EXPECT_EQ(2u + 2 * kTestMessageBytes, blocks[1].payload.size());
    EXPECT_EQ(2, blocks[2].id);

    // Play back into a list that holds the objects in another order.
    VPDIL player(nullptr);
    ASSERT_EQ(0, vpDILCreate(&player, &ctx.utilities, &diag, "VP DIL"));
    auto* speed2 = new TestSensor(&player);
    auto* gyro2 = new TestSensor(&player);
    ASSERT_EQ(0, speed2->Create(&ctx.utilities, &diag, "QV SP", ctx.messageLock.handle()));
    ASSERT_EQ(0, gyro2->Create(&ctx.utilities, &diag, "QV AngVel", ctx.messageLock.handle()));
    ASSERT_EQ(0, vpDILRegister(&player, speed2));
    ASSERT_EQ(0, vpDILRegister(&player, gyro2));
    ASSERT_EQ(0, vpDILReadDirectory(&player, Data(blocks[0]), Length(blocks[0]), 0));
    // The map translates a recorded id into a position in the player's list. Recorded id 1 is the
    // gyro, which is second here, so entry 1 holds 2; entry 2 holds 1 for the speed sensor. The
    // directory must therefore be read before the frames.
    EXPECT_EQ(2, player.aui8DirectoryMap[1]);
    EXPECT_EQ(1, player.aui8DirectoryMap[2]);
    for (size_t i = 1; i < blocks.size(); ++i) {
        ASSERT_EQ(0, vpDILReadVeskFromFile(&player, Data(blocks[i]), Length(blocks[i]), blocks[i].id, 0, &version));
    }
    ASSERT_EQ(0, vpDILCreateVesk(&player, 5));
    EXPECT_EQ((std::vector<int32_t>{11, 12}), gyro2->Consume());
    EXPECT_EQ((std::vector<int32_t>{21}), speed2->Consume());
    // TearDown only covers the fixture's list, so the player has to release its sensors here.
    EXPECT_EQ(0, player.DestroyAll());
}

TEST_F(DILRecord, UnknownNamesMapToNothingWithOneWarningAndTheirFramesArePassedOver)
{
    TestSensor* gyro = Add("QV AngVel");
    // Starting from zero bytes ends both names properly, since memcpy copies them without a
    // terminator.
    std::string directory(1 + 2 * 31, '\0');
    directory[0] = 2;
    std::memcpy(&directory[1], "Unknown", 7);
    std::memcpy(&directory[32], "QV AngVel", 9);
    const auto* data = reinterpret_cast<const uint8_t*>(directory.data());
    ASSERT_EQ(0, vpDILReadDirectory(&dil, data, static_cast<uint16_t>(directory.size()), 0));
    // Position 0 in the map means no object, which is possible because list positions start at 1.
    EXPECT_EQ(0, dil.aui8DirectoryMap[1]);
    EXPECT_EQ(1, dil.aui8DirectoryMap[2]);
    ASSERT_EQ(1, utErrGetCount(ctx.hErr));
    int32_t code = 0;
    ASSERT_GE(utErrGetCode(ctx.hErr, 0, &code), 0);
    EXPECT_EQ(VP_ERR_FILE_STATE, NumberOf(code));
    EXPECT_EQ(UT_ERR_SEV_WARNING, SeverityOf(code));

    const uint8_t frame[] = {1, 0, 0, 5, 0, 0, 0, 42, 0, 0, 0};
    // Id 1 is in the directory but maps to nothing, while 31 and 200 lie beyond its two names. All
    // three return 0, so a record with unknown sensors can still be played.
    for (uint8_t id : {1, 31, 200}) {
        EXPECT_EQ(0, vpDILReadVeskFromFile(&dil, frame, sizeof frame, id, 0, nullptr)) << int(id);
    }
    ASSERT_EQ(0, vpDILCreateVesk(&dil, 10));
    EXPECT_TRUE(gyro->Consume().empty());
    EXPECT_EQ(0, vpDILReadVeskFromFile(&dil, frame, sizeof frame, 2, 0, nullptr));
    ASSERT_EQ(0, vpDILCreateVesk(&dil, 10));
    EXPECT_EQ((std::vector<int32_t>{42}), gyro->Consume());
    // A directory whose names reach past its block is refused.
    EXPECT_EQ(VP_ERR_FILE, NumberOf(vpDILReadDirectory(&dil, data, 40, 0)));
    // Two names need 63 bytes and only 40 are offered. The refused directory also wipes the
    // earlier mapping, so entry 2 falls from 1 back to 0.
    EXPECT_EQ(0, dil.aui8DirectoryMap[2]);
}

TEST_F(DILRecord, ObjectsThatAreNoSensorsArePassedOverWithAnError)
{
    // A bare object without any sensor functions. It is registered first, so it takes position 1
    // and the gyro position 2.
    struct Plain : VPObject {
        Plain() : VPObject(VP_SIG_PL, "Plain", nullptr) {}
        int Destroy() override
        {
            ui16Signature = VP_SIG_NONE;
            return 0;
        }
    };
    ASSERT_EQ(0, vpDILRegister(&dil, new Plain));
    TestSensor* gyro = Add("QV AngVel");
    gyro->Put(1, 1);
    EXPECT_EQ(0, vpDILCreateVesk(&dil, 2));
    EXPECT_EQ((std::vector<int32_t>{1}), gyro->Consume());
    MemoryOutput file(&ctx.utilities);
    ASSERT_EQ(0, vpDILBeginWriteFile(&dil, file.hIO, nullptr));
    EXPECT_EQ(0, vpDILWriteVeskToFile(&dil));
    const std::vector<Block> blocks = Blocks(file.bytes());
    ASSERT_EQ(2u, blocks.size());
    // The plain object gets no frame block but still uses up its position. The gyro therefore
    // keeps id 2, matching its place in the directory.
    EXPECT_EQ(2, blocks[1].id);
}

// The directory block holds its count in one byte: a list it cannot name whole is refused, and
// nothing is written.
TEST_F(DILRecord, ADirectoryOfMoreThan255ObjectsIsRefused)
{
    struct Case {
        int objects;
        bool bWritten;
    };
    for (const Case& c : {Case{255, true}, Case{256, false}}) {
        utList_o* list = nullptr;
        ASSERT_EQ(0, vpDILGetList(&dil, &list));
        while (utListSize(list) < c.objects) {
            // The list keeps its objects between the two cases, so the second one adds a single
            // sensor to the 255 already there.
            Add(("S" + std::to_string(utListSize(list))).c_str());
        }
        MemoryOutput file(&ctx.utilities);
        const int iResult = vpDILBeginWriteFile(&dil, file.hIO, nullptr);
        if (c.bWritten) {
            ASSERT_EQ(0, iResult) << c.objects;
            const std::vector<Block> blocks = Blocks(file.bytes());
            ASSERT_EQ(1u, blocks.size());
            // A plain char may be signed, in which case a count of 255 would read as -1 without
            // the cast.
            EXPECT_EQ(c.objects, static_cast<uint8_t>(blocks[0].payload[0]));
            EXPECT_EQ(static_cast<size_t>(c.objects) * 31 + 1, blocks[0].payload.size());
        } else {
            EXPECT_EQ(VP_ERR_FILE, NumberOf(iResult)) << c.objects;
            EXPECT_TRUE(file.bytes().empty());
        }
        // Ending the record returns 0 even when it was refused at the start.
        ASSERT_EQ(0, dil.EndWriteFile());
    }
}

TEST_F(DILRecord, AFailingWriteEndsTheCallWithTheError)
{
    Add("QV AngVel");
    // The limit of 40 lets the directory block through: 4 header bytes, 1 count byte and 31 for
    // the name make 36. A frame block, with 4 header bytes and at least 2 of payload, would end at
    // 42, so the failure comes in the second write.
    MemoryOutput file(&ctx.utilities, 40);
    ASSERT_EQ(0, vpDILBeginWriteFile(&dil, file.hIO, nullptr));
    ASSERT_EQ(0, vpDILCreateVesk(&dil, 1));
    EXPECT_LT(vpDILWriteVeskToFile(&dil), 0);
    EXPECT_EQ(VP_ERR_NULL_ARG, NumberOf(vpDILBeginWriteFile(&dil, nullptr, nullptr)));
}

}  // namespace
