// Mutated runtime images and record files: truncations, changed block lengths and counts and
// random bytes never crash the engine; every failure is a negative code, a refused image leaves
// nothing built, and a played file ends with the end flag.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "imageblocks.h"
#include "vptest/enginedrive.h"
#include "vptest/memoryio.h"
#include "zel/pos/vp/VPSystem.h"
#include "zel/pos/vp/vpplcand.h"
#include "zel/pos/vp/vpsysrecord.h"
#include "zel/pos/vp/vpsysruntime.h"

using namespace vp_test;

namespace {

constexpr uint32_t kCapacity = 1 << 16;
constexpr int kImageMutants = 300;
constexpr int kRecordMutants = 250;
// Upper bound of the play loop, above the three steps recorded, so a mutant that never reports its
// end cannot hang the test.
constexpr int kMaxSteps = 8;

/// One mutant of a file: a truncation, a changed block length, a changed count byte or random
/// bytes, chosen by the generator.
Bytes mutate(const Bytes& original, std::mt19937& rng)
{
    Bytes b = original;
    // The blocks come from the intact file, so their offsets stay valid in the copy, which only
    // the truncation resizes.
    const std::vector<FileBlock> blocks = blocksOf(original);
    // Index from 0 to n - 1. n must not be 0, so the file needs at least one byte and one block.
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    switch (rng() % 4) {
    case 0:
        b.resize(pick(b.size()));
        break;
    case 1: {
        const FileBlock& block = blocks[pick(blocks.size())];
        // Changes the length by -8 to +8; a draw of 8 leaves it as it was. The arithmetic is
        // unsigned and cut to 16 bits, so an empty block changed by -3 claims 65533 bytes.
        const uint16_t length = static_cast<uint16_t>(block.payload.size() + (rng() % 17) - 8);
        b[block.at + 2] = static_cast<uint8_t>(length);
        b[block.at + 3] = static_cast<uint8_t>(length >> 8);
        break;
    }
    case 2: {
        const FileBlock& block = blocks[pick(blocks.size())];
        // An empty payload has no byte to pick, and the modulo by 0 would be undefined; such a
        // mutant equals the original.
        if (!block.payload.empty()) {
            b[block.at + 4 + pick(block.payload.size())] = static_cast<uint8_t>(rng());
        }
        break;
    }
    default:
        // One to four bytes anywhere, block headers and the leading byte-order byte included; the
        // same position may be hit twice.
        for (int i = 0, n = 1 + static_cast<int>(rng() % 4); i < n; ++i) {
            b[pick(b.size())] = static_cast<uint8_t>(rng());
        }
        break;
    }
    return b;
}

class ImageMutation : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, drive.build());
        // Twenty steps give the engine state of its own before a test saves or records it.
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(0, drive.step());
        }
    }
    vptest::EngineDrive drive;
};

TEST_F(ImageMutation, RefusedImagesLeaveNothingBuilt)
{
    VPSystem& source = drive.system();
    vptest::MemoryIO saved(drive.host().utilities(), kCapacity);
    ASSERT_EQ(0, vpSysSaveRuntime(&source, saved.handle(), VPSYS_RUNTIME_FULL, 0));
    const Bytes image = saved.content();
    // The fixed seed repeats the same sequence of mutants, so the index printed by a failing check
    // leads back to its mutant.
    std::mt19937 rng(20261215);
    vptest::HostContext host;
    int refused = 0;
    for (int i = 0; i < kImageMutants; ++i) {
        const Bytes mutant = mutate(image, rng);
        // A new system for each mutant, so whatever is found built afterwards comes from this load
        // alone.
        VPSystem system;
        ASSERT_EQ(0, vpSysCreate(&system, &host.utilities()));
        vptest::MemoryIO file(host.utilities(), kCapacity);
        file.setContent(mutant);
        const int rc = vpSysFromRuntime(&system, file.handle(), host.messageLock().handle());
        ASSERT_LE(rc, 0) << i;
        // Checked for accepted and refused images alike: an early return on an error must release
        // its locks too.
        ASSERT_EQ(0, host.objectLock().depth()) << i;
        // A mutant may still load, for example when its length did not change, so 0 is accepted
        // and only refusals are inspected for leftovers.
        if (rc < 0) {
            ++refused;
            ASSERT_EQ(VP_SIG_NONE, system.pl.GetSignature()) << i;
            ASSERT_EQ(VP_SIG_NONE, system.fl.GetSignature()) << i;
            ASSERT_EQ(nullptr, system.dil.hObjectList) << i;
        }
    }
    // At least 76 of the 300 must be refused; otherwise the checks on refused images would hardly
    // have run.
    EXPECT_GT(refused, kImageMutants / 4);
}

TEST_F(ImageMutation, PlayedMutantsEndWithTheEndFlag)
{
    VPSystem& recorder = drive.system();
    vptest::MemoryIO record(drive.host().utilities(), kCapacity);
    ASSERT_EQ(0, vpSysRecordData(&recorder, drive.nextEpoch(), record.handle(), nullptr, 0x0101, 0));
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(0, drive.step());
    }
    ASSERT_EQ(0, vpSysEndRecord(&recorder));
    const Bytes file = record.content();
    vptest::EngineDrive player;
    // One player serves all the mutants, so each file must leave the engine fit to open the next
    // one.
    ASSERT_EQ(0, player.build());
    VPSystem& system = player.system();
    std::mt19937 rng(1215);
    for (int i = 0; i < kRecordMutants; ++i) {
        vptest::MemoryIO in(player.host().utilities(), kCapacity);
        in.setContent(mutate(file, rng));
        const int rc = vpSysPlayData(&system, in.handle(), nullptr, nullptr);
        ASSERT_LE(rc, 0) << i;
        if (rc < 0) {
            // A refused file must not stay attached; the loop then goes on without closing it.
            ASSERT_EQ(nullptr, system.hPlayFile) << i;
            continue;
        }
        uint8_t end = 0;
        for (int step = 0; step < kMaxSteps && end == 0; ++step) {
            uint32_t t = 0;
            VPCandidate best;
            const int played = vpSysPlayStep(&system, &t, &best, nullptr, &end);
            ASSERT_LE(played, 0) << i;
            // A step may fail only if it also sets the end flag, which stops the loop before
            // another step is tried.
            ASSERT_TRUE(played == 0 || end != 0) << i;
        }
        // Closing must succeed after a normal end, a failed step or the step limit, and must leave
        // no object lock held.
        ASSERT_EQ(0, vpSysClosePlayFile(&system)) << i;
        ASSERT_EQ(0, player.host().objectLock().depth()) << i;
    }
}

}  // namespace
