// Recording and playback of the whole engine: a recorded drive replays step by step to the same
// best candidates, and the play step's handling of file ends, skipped stretches, passed-over and
// damaged blocks; the record state rules.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "imageblocks.h"
#include "vptest/enginedrive.h"
#include "vptest/memoryio.h"
#include "vptestcontext.h"
#include "zel/pos/vp/VPSystem.h"
#include "zel/pos/vp/vpplcand.h"
#include "zel/pos/vp/vpplcycle.h"
#include "zel/pos/vp/vpplio.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpsysrecord.h"
#include "zel/pos/vp/vpsysruntime.h"

using namespace vp_test;

namespace {

// Two mebibytes for one in-memory record file; the complete recording of kEpochs steps has to fit.
constexpr uint32_t kFileCapacity = 1 << 21;
// 25 recorded epochs replay as 24 complete steps, because a step is closed by the marker after it
// and the last epoch has none.
constexpr int kEpochs = 25;

// Byte 0 of the nine stays zero; the time stamp fills bytes 1 to 4 and the GPS time bytes 5 to 8,
// in the machine's byte order. Both positions are unaligned, hence memcpy and not a cast.
Bytes marker(uint32_t timeStamp, int32_t gpsTime)
{
    Bytes payload(9, 0);
    std::memcpy(&payload[1], &timeStamp, 4);
    std::memcpy(&payload[5], &gpsTime, 4);
    return blockBytes(VP_BLOCK_PL_MARKER, 0, payload);
}

Bytes syncFrame()
{
    return blockBytes(VP_BLOCK_PL_SYNC_FRAME, 0, Bytes(PL_SYNC_PATTERN, PL_SYNC_PATTERN + PL_SYNC_FRAME_SIZE));
}

// Appends b to a. The two must be different objects, since inserting a vector's own range into
// itself is undefined.
Bytes& operator+=(Bytes& a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Two separate engines: `recorder` writes a file and `player` reads it back, so a match cannot
// come from shared engine state. SetUp builds just the recorder; a test that plays on the player
// has to build it first.
class SysRecord : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, recorder.build()); }

    /// Records the epochs; the live best candidate of each. The recorder starts from its own
    /// image, as a host does that rebuilt its engine from the newest image, so that it stands
    /// where the player stands after restoring the recording's image.
    std::vector<PLOutCandidate> Record(int epochs)
    {
        // The image goes to its own 64 KiB file, so that `file` holds the recording alone.
        vptest::MemoryIO image(recorder.host().utilities(), 1 << 16);
        EXPECT_EQ(0, vpSysSaveRuntime(&recorder.system(), image.handle(), VPSYS_RUNTIME_FULL, 3));
        EXPECT_EQ(0, vpSysRestoreRuntime(&recorder.system(), image.handle()));
        EXPECT_EQ(0, vpSysRecordData(&recorder.system(), recorder.nextEpoch(), file.handle(), nullptr, 0x0101, 3));
        std::vector<PLOutCandidate> best;
        for (int i = 0; i < epochs; ++i) {
            EXPECT_EQ(0, recorder.step());
            // Kept by value, since the engine moves on with the next step while the test still
            // needs this epoch's result.
            best.push_back(*recorder.best());
        }
        // Ending the record appends the end block, so the content of `file` is complete after this
        // call and not before.
        EXPECT_EQ(0, vpSysEndRecord(&recorder.system()));
        return best;
    }

    /// A record file of the recorder's image and directory only, without its end block.
    Bytes Head()
    {
        vptest::MemoryIO head(recorder.host().utilities(), kFileCapacity);
        // Start and end follow each other without a step between them, which leaves just what is
        // written when a recording starts.
        EXPECT_EQ(0, vpSysRecordData(&recorder.system(), 5, head.handle(), nullptr, 0x0101, 3));
        EXPECT_EQ(0, vpSysEndRecord(&recorder.system()));
        Bytes bytes = head.content();
        // The end block has no payload, so it consists of its four header bytes. Cutting them lets
        // each case append its own body and its own end block, or none.
        bytes.resize(bytes.size() - 4);
        return bytes;
    }

    /// Plays `bytes` on the player until the end flag; the time stamps of the complete steps and
    /// the last result.
    std::vector<uint32_t> PlayAll(const Bytes& bytes, int* pLast)
    {
        vptest::MemoryIO in(player.host().utilities(), kFileCapacity);
        in.setContent(bytes);
        EXPECT_EQ(0, vpSysPlayData(&player.system(), in.handle(), nullptr, nullptr));
        std::vector<uint32_t> steps;
        uint8_t end = 0;
        // The bound of 100 steps turns a player that does not raise the end flag into a failed
        // comparison instead of a hanging test.
        for (int guard = 0; end == 0 && guard < 100; ++guard) {
            uint32_t t = 0;
            const int rc = vpSysPlayStep(&player.system(), &t, nullptr, nullptr, &end);
            *pLast = rc;
            // The call that reaches the end returns an error code together with the flag; it is
            // not a complete step, so its time stamp is left out.
            if (rc == 0) {
                steps.push_back(t);
            }
        }
        // The play file is closed while `in` still exists, which also frees the player for the
        // next PlayAll of the same test.
        EXPECT_EQ(0, vpSysClosePlayFile(&player.system()));
        return steps;
    }

    vptest::EngineDrive recorder;
    vptest::EngineDrive player;
    // Declared after `recorder` because it is built with that engine's utilities, and so it is
    // also destroyed before it.
    vptest::MemoryIO file{recorder.host().utilities(), kFileCapacity};
};

TEST_F(SysRecord, ARecordedDriveReplaysToTheSameBestCandidates)
{
    const std::vector<PLOutCandidate> live = Record(kEpochs);
    const Bytes bytes = file.content();
    std::set<uint8_t> types;
    for (const FileBlock& b : blocksOf(bytes)) {
        types.insert(b.type);
    }
    // Each type has to occur at least once; the set folds repeats, so the count is 0 or 1.
    for (uint8_t t : {VP_BLOCK_VERSION_INFO, VP_BLOCK_NAME_ASSIGN, VP_BLOCK_SENSOR_RUNTIME, VP_BLOCK_FL_RUNTIME,
                      VP_BLOCK_PL_RUNTIME, VP_BLOCK_DIL_DIRECTORY, VP_BLOCK_SENSOR_FRAME, VP_BLOCK_PL_BEST_CANDIDATE,
                      VP_BLOCK_PL_MARKER, VP_BLOCK_PL_SYNC_FRAME, VP_BLOCK_PL_DB_CHANGE, VP_BLOCK_END_OF_RECORD}) {
        EXPECT_EQ(1u, types.count(t)) << int(t);
    }

    ASSERT_EQ(0, player.build());
    vptest::MemoryIO in(player.host().utilities(), kFileCapacity);
    in.setContent(bytes);
    uint32_t start = 0;
    ASSERT_EQ(0, vpSysPlayData(&player.system(), in.handle(), &start, nullptr));
    // The last step has no marker after it: it ends at the end of the record.
    for (int i = 0; i + 1 < kEpochs; ++i) {
        uint32_t t = 0;
        int32_t gpsTime = 0;
        uint8_t end = 0;
        VPCandidate recorded;
        ASSERT_EQ(0, vpSysPlayStep(&player.system(), &t, &recorded, &gpsTime, &end)) << i;
        // The step's best-candidate block is that of the live cycle it was recorded in.
        EXPECT_EQ(live[i].Probability, recorded.Probability) << i;
        EXPECT_EQ(live[i].DistFromLeftNode, recorded.DistFromLeftNode) << i;
        uint32_t out = 0;
        // The test runs the position cycle itself, with the time stamp and GPS time the step gave
        // back, before it reads the player's best candidate.
        ASSERT_EQ(0, CalcCurrentPosition(&player.system().pl, gpsTime, t, &out)) << i;
        const PLOutCandidate* pBest = player.best();
        ASSERT_NE(nullptr, pBest);
        // Compared without a tolerance: the replay has to reach the same values exactly, as both
        // engines started from the same image and got the same data.
        EXPECT_EQ(live[i].Probability, pBest->Probability) << i;
        EXPECT_EQ(live[i].DistFromLeftNode, pBest->DistFromLeftNode) << i;
        EXPECT_EQ(live[i].Direction, pBest->Direction) << i;
        EXPECT_EQ(live[i].segmentID, pBest->segmentID) << i;
        EXPECT_EQ(live[i].position[0], pBest->position[0]) << i;
        EXPECT_EQ(live[i].position[1], pBest->position[1]) << i;
    }
    uint32_t t = 0;
    uint8_t end = 0;
    VPCandidate recorded;
    // The 25th call finds the end of the record where its closing marker would be: error 0x9020
    // and the end flag come together.
    EXPECT_EQ(0x9020u, NumberOf(vpSysPlayStep(&player.system(), &t, &recorded, nullptr, &end)));
    EXPECT_EQ(1, end);
    EXPECT_EQ(0, vpSysClosePlayFile(&player.system()));
}

// A step carries the time stamp of its opening marker and is complete when a closing marker is
// reached. Markers 100, 200, 300 and an end block therefore give the steps 100 and 200; the
// stretch after 300 stays open.
TEST_F(SysRecord, PlayStepsRunFromMarkerToMarker)
{
    ASSERT_EQ(0, player.build());
    Bytes skipBegin = blockBytes(VP_BLOCK_COMMAND_MARKER, VPSYS_COMMAND_SKIP_BEGIN, Bytes(4, 0));
    Bytes skipEnd = blockBytes(VP_BLOCK_COMMAND_MARKER, VPSYS_COMMAND_SKIP_END, Bytes(4, 0));
    const Bytes head = Head();
    const Bytes endBlock = blockBytes(VP_BLOCK_END_OF_RECORD, 0, {});
    struct Case {
        const char* what;
        Bytes body;
        std::vector<uint32_t> steps;
        uint32_t lastNumber;
    };
    // Markers 200 and 300 lie between the skip commands and give no steps. 100 and 400 remain, the
    // latter closed by marker 500, which itself stays open.
    Bytes skipped = marker(100, 1);
    skipped += skipBegin;
    skipped += marker(200, 2);
    skipped += syncFrame();
    skipped += marker(300, 3);
    skipped += skipEnd;
    skipped += marker(400, 4);
    skipped += marker(500, 5);
    skipped += endBlock;
    // The two reserved blocks inside the first stretch must not end it: step 100 still runs to
    // marker 200.
    Bytes passedOver = marker(100, 1);
    passedOver += blockBytes(VP_BLOCK_RESERVED24, 0, Bytes(6, 1));
    passedOver += blockBytes(VP_BLOCK_RESERVED26, 0, Bytes(3, 2));
    passedOver += marker(200, 2);
    passedOver += marker(300, 3);
    passedOver += endBlock;
    // The SYSINFO block is not accepted in the record part. Step 100 still counts, reading resumes
    // at the sync frame, and marker 300 opens the next step.
    Bytes damaged = marker(100, 1);
    damaged += blockBytes(VP_BLOCK_SYSINFO, 0, Bytes(5, 0x12));
    damaged += marker(200, 2);  // lost: it lies before the next intact sync frame
    // Three bytes are less than one four-byte block header, so from here on the blocks cannot be
    // followed by their lengths and the sync frame has to be found in the bytes.
    damaged += Bytes{0x16, 0x00, 0x08};
    damaged += syncFrame();
    damaged += marker(300, 3);
    damaged += marker(400, 4);
    damaged += endBlock;
    Bytes noEnd = marker(100, 1);
    noEnd += marker(200, 2);
    Bytes oneMarker = marker(100, 1);
    oneMarker += endBlock;
    const Case cases[] = {
        {"skipped stretch", skipped, {100, 400}, 0x9020},
        {"types 24 and 26", passedOver, {100, 200}, 0x9020},
        {"type 21 in the record part", damaged, {100, 300}, 0x9020},
        {"no end block", noEnd, {100}, 0x9020},
        {"one marker", oneMarker, {}, 0x9020},
    };
    // All cases run one after another on the same player, so each one also shows that the damage
    // or early end of the case before left nothing behind.
    for (const Case& c : cases) {
        Bytes bytes = head;
        bytes += c.body;
        int last = 0;
        EXPECT_EQ(c.steps, PlayAll(bytes, &last)) << c.what;
        EXPECT_EQ(c.lastNumber, NumberOf(last)) << c.what;
    }
}

TEST_F(SysRecord, RecordStateRules)
{
    vptest::MemoryIO second(recorder.host().utilities(), kFileCapacity);
    ASSERT_EQ(0, vpSysRecordData(&recorder.system(), 1, file.handle(), nullptr, 0x0101, 3));
    // A second recording is refused while one is open, and the first file stays the record file.
    EXPECT_EQ(0x9011u, NumberOf(vpSysRecordData(&recorder.system(), 1, second.handle(), nullptr, 0x0101, 3)));
    EXPECT_EQ(file.handle(), recorder.system().hRecordFile);
    const VPHeader header{VP_BLOCK_COMMAND_MARKER, VPSYS_COMMAND_SKIP_BEGIN, 4};
    const uint8_t value[4] = {1, 2, 3, 4};
    // The result tells whether the block was recorded: 1 while a file is open, 0 after the end,
    // with no error in either case.
    EXPECT_EQ(1, vpSysRecordBlock(&recorder.system(), &header, value));
    EXPECT_EQ(0, vpSysEndRecord(&recorder.system()));
    EXPECT_EQ(nullptr, recorder.system().hRecordFile);
    EXPECT_EQ(0, vpSysRecordBlock(&recorder.system(), &header, value));
    // Ending twice is not a failure: the call returns 0 and just leaves a message.
    EXPECT_EQ(0, vpSysEndRecord(&recorder.system()));
    EXPECT_EQ("vpSysEndRecord called but not recording file", recorder.host().newestError());
    const std::vector<FileBlock> blocks = blocksOf(file.content());
    ASSERT_GE(blocks.size(), 2u);
    // The accepted block is the last one before the end block, so the call made after the end
    // wrote nothing.
    EXPECT_EQ(VP_BLOCK_COMMAND_MARKER, blocks[blocks.size() - 2].type);
    EXPECT_EQ(VP_BLOCK_END_OF_RECORD, blocks.back().type);
    uint32_t t = 0;
    uint8_t end = 0;
    // Without an open play file the end flag is raised together with the error, so a loop that
    // waits for the flag, as PlayAll does, still stops.
    EXPECT_EQ(0x9011u, NumberOf(vpSysPlayStep(&recorder.system(), &t, nullptr, nullptr, &end)));
    EXPECT_EQ(1, end);
}

TEST_F(SysRecord, ALabelIsKeptAndGivenBack)
{
    // The start value 42 and the label travel in the file and come back from vpSysPlayData on
    // another engine.
    ASSERT_EQ(0, vpSysRecordData(&recorder.system(), 42, file.handle(), "drive to the harbour", 0x0101, 3));
    ASSERT_EQ(0, vpSysEndRecord(&recorder.system()));
    ASSERT_EQ(0, player.build());
    vptest::MemoryIO in(player.host().utilities(), kFileCapacity);
    in.setContent(file.content());
    uint32_t start = 0;
    // Room for 30 characters and the terminator; the label used here has 20.
    char label[31] = {};
    ASSERT_EQ(0, vpSysPlayData(&player.system(), in.handle(), &start, label));
    EXPECT_EQ(42u, start);
    EXPECT_STREQ("drive to the harbour", label);
    EXPECT_EQ(0, vpSysClosePlayFile(&player.system()));
}

}  // namespace
