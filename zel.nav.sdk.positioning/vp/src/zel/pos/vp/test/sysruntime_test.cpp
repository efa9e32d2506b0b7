// Runtime images of the whole engine: the budgets and block layout of a save, the build of an
// engine from full and minimal images, refused images, and learned values surviving a rebuild.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "imageblocks.h"
#include "utlist.h"
#include "vptest/enginedrive.h"
#include "vptest/memoryio.h"
#include "vptestcontext.h"
#include "zel/pos/vp/VPSystem.h"
#include "zel/pos/vp/rawmembuffer.h"
#include "zel/pos/vp/vpflparams.h"
#include "zel/pos/vp/vpflruntime.h"
#include "zel/pos/vp/vpsas.h"
#include "zel/pos/vp/vpsysbuild.h"
#include "zel/pos/vp/vpsysruntime.h"

using namespace vp_test;

namespace {

// 64 KiB, far above the default full budget of 2048 bytes, so a save is limited by the engine's
// budget and not by the file.
constexpr uint32_t kRuntimeFileCapacity = 1 << 16;

/// The bytes-left figure of the last SYSINFO write.
uint16_t g_ui16SysInfoLeft = 0;

// Stands in for a host's SYSINFO writer: notes how many bytes the engine offers and writes four
// known ones. The length is taken from the write position, which is right because the block's
// payload starts at position 0 of the buffer.
int sysInfoProbe(VPSystem*, uint8_t, uint16_t ui16BytesLeft, RawMemBuffer* pBuffer, uint16_t* pLength, uint16_t,
                 uint32_t)
{
    g_ui16SysInfoLeft = ui16BytesLeft;
    pBuffer->PutUint32(0x11223344u);
    *pLength = static_cast<uint16_t>(pBuffer->GetWritePosition());
    return 0;
}

/// A steering-angle sensor without a runtime image.
class SilentSteering : public VPSteerAngleSensor {
public:
    using VPSteerAngleSensor::VPSteerAngleSensor;
    // Succeeds with a length of zero, which is how an object says that it has nothing to store.
    int SaveRuntime(uint8_t, RawMemBuffer*, uint16_t* pNumBytes, uint16_t) override
    {
        *pNumBytes = 0;
        return 0;
    }
};

/// A created system without objects and the host that feeds it.
struct BareSystem {
    // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor.
    BareSystem() { EXPECT_EQ(0, vpSysCreate(&system, &host.utilities())); }
    // The file exists just for this call, so the build has to take what it needs from the image
    // before it returns.
    int FromImage(const Bytes& image)
    {
        vptest::MemoryIO file(host.utilities(), kRuntimeFileCapacity);
        file.setContent(image);
        return vpSysFromRuntime(&system, file.handle(), host.messageLock().handle());
    }
    // Gives an empty vector when there is no object list, as after a refused image, so callers can
    // compare sizes without a check of their own.
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        utList_o* hList = nullptr;
        if (vpDILGetList(&system.dil, &hList) < 0 || hList == nullptr) {
            return names;
        }
        // List positions start at 1 and include the size.
        for (int i = 1; i <= utListSize(hList); ++i) {
            void* p = nullptr;
            (void)utListGetItem(hList, i, &p);
            names.emplace_back(static_cast<VPObject*>(p)->GetName());
        }
        return names;
    }
    // The host comes first: the constructor hands its utilities to the system, and the system is
    // destroyed before it.
    vptest::HostContext host;
    VPSystem system;
};

// Without `pResult` a save that does not return 0 fails the test. With it the caller judges the
// code, and the bytes written up to the refusal are still returned.
Bytes saveImage(VPSystem& system, const utUtilities_t& utilities, uint8_t type, int* pResult = nullptr)
{
    vptest::MemoryIO file(utilities, kRuntimeFileCapacity);
    const int rc = vpSysSaveRuntime(&system, file.handle(), type, 7);
    if (pResult != nullptr) {
        *pResult = rc;
    } else {
        EXPECT_EQ(0, rc);
    }
    return file.content();
}

// The fusion layer's image as bare payload, without a block header, so that two engines can be
// compared byte by byte. It is copied out because the buffer ends with this function.
Bytes flPayload(VPSystem& system)
{
    RawMemBuffer buffer;
    EXPECT_EQ(0, buffer.Create(&system.utilities, 1, 1024));
    uint16_t n = 0;
    EXPECT_EQ(0, vpFLSaveRuntime(&system.fl, VPFL_RUNTIME_TYPE_FULL, &buffer, &n));
    return Bytes(buffer.GetBlock(), buffer.GetBlock() + n);
}

/// A minimal image: byte-order byte, VERSION_INFO, and the FL and PL blocks of a system.
Bytes minimalImage(VPSystem& system, const utUtilities_t& utilities)
{
    return saveImage(system, utilities, VPSYS_RUNTIME_MINIMAL);
}

// Each test starts from an engine that has already been driven 20 epochs, so its images hold the
// state of a running engine.
class SysRuntime : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The probe's figure is a global shared by all tests of the file, so it is cleared before
        // each.
        g_ui16SysInfoLeft = 0;
        ASSERT_EQ(0, drive.build());
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(0, drive.step());
        }
    }
    VPSystem& sys() { return drive.system(); }
    const utUtilities_t& utilities() { return drive.host().utilities(); }

    vptest::EngineDrive drive;
};

TEST_F(SysRuntime, FullImageHasItsBlocksInOrder)
{
    const Bytes image = saveImage(sys(), utilities(), VPSYS_RUNTIME_FULL);
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(0, image[0]);
    const std::vector<FileBlock> blocks = blocksOf(image);
    ASSERT_GE(blocks.size(), 3u);
    EXPECT_EQ(VP_BLOCK_VERSION_INFO, blocks[0].type);
    EXPECT_EQ((Bytes{0x01, 0x01, 0, 0, 0, 0}), blocks[0].payload);
    // One index walks the whole image: names with ids counted up from 1, then any number of sensor
    // blocks, then the fusion layer block and the PL block, with nothing behind them.
    size_t i = 1;
    uint8_t id = 1;
    for (; i < blocks.size() && blocks[i].type == VP_BLOCK_NAME_ASSIGN; ++i, ++id) {
        EXPECT_EQ(id, blocks[i].id);
        // One byte of object id and 30 bytes of name.
        EXPECT_EQ(31u, blocks[i].payload.size());
    }
    for (; i < blocks.size() && blocks[i].type == VP_BLOCK_SENSOR_RUNTIME; ++i) {
    }
    // Both of the last two blocks must exist before blocks[i] and blocks[i + 1] are read.
    ASSERT_LT(i + 1, blocks.size());
    EXPECT_EQ(VP_BLOCK_FL_RUNTIME, blocks[i].type);
    EXPECT_EQ(334u, blocks[i].payload.size());
    EXPECT_EQ(VP_BLOCK_PL_RUNTIME, blocks[i + 1].type);
    EXPECT_EQ(i + 2, blocks.size());
}

TEST_F(SysRuntime, NineObjectsLeaveTheBudgetOfTheirNameAssignBlocks)
{
    // An engine built from a minimal image holds the nine always-present objects only.
    BareSystem bare;
    ASSERT_EQ(0, bare.FromImage(minimalImage(sys(), utilities())));
    ASSERT_EQ(9u, bare.Names().size());
    ASSERT_EQ(0, vpSysSetSysInfoWriteCB(&bare.system, sysInfoProbe));
    const Bytes image = saveImage(bare.system, bare.host.utilities(), VPSYS_RUNTIME_FULL);
    const std::vector<FileBlock> blocks = blocksOf(image);
    uint32_t names = 0;
    uint32_t used = 0;
    for (const FileBlock& b : blocks) {
        // Every block counts with its four-byte header. A name block takes 4 + 31 = 35 bytes, and
        // nine of them take the 315 expected below.
        if (b.type == VP_BLOCK_NAME_ASSIGN) {
            names += 4 + static_cast<uint32_t>(b.payload.size());
        } else if (b.type == VP_BLOCK_SENSOR_RUNTIME || b.type == VP_BLOCK_FL_RUNTIME || b.type == VP_BLOCK_PL_RUNTIME) {
            used += 4 + static_cast<uint32_t>(b.payload.size());
        }
    }
    EXPECT_EQ(315u, names);
    // Names and a fixed 17 bytes come off the budget first: 2048 - 315 - 17 = 1716. What the
    // sensor, FL and PL blocks used is subtracted from that, and the rest is offered to the
    // SYSINFO writer.
    EXPECT_EQ(2048u - 315u - 17u - used, g_ui16SysInfoLeft);
    EXPECT_EQ(VP_BLOCK_SYSINFO, blocks.back().type);
    // The probe's 0x11223344 is stored with its low byte first.
    EXPECT_EQ((Bytes{0x44, 0x33, 0x22, 0x11}), blocks.back().payload);
}

TEST_F(SysRuntime, TheFusionLayerBlockMustLeaveThreeBytesOfTheBudget)
{
    // A minimum size of 354 gives B = 337, three bytes more than the FL payload and one too few.
    // 355 gives 338, just the payload and its four-byte header, so nothing is left for the PL
    // block.
    struct Case {
        uint16_t minSize;  ///< budget B = minSize - 17
        const char* text;
    };
    // B = 334 + 3 does not fit the 334-byte FL block; one byte more does, and the PL block fails.
    const Case cases[] = {{334 + 3 + 17, "Not enough Runtime mem to save FL"},
                          {334 + 4 + 17, "Not enough Runtime mem to save PL"}};
    for (const Case& c : cases) {
        sys().ui16MinRuntimeSize = c.minSize;
        int rc = 0;
        (void)saveImage(sys(), utilities(), VPSYS_RUNTIME_MINIMAL, &rc);
        EXPECT_EQ(0x9012u, NumberOf(rc)) << c.minSize;
        EXPECT_EQ(c.text, drive.host().newestError()) << c.minSize;
        // The refusal has to give the object lock back, or the next save of this loop would run
        // with it still held.
        EXPECT_EQ(0, drive.host().objectLock().depth());
    }
}

TEST_F(SysRuntime, AnObjectWithAnEmptyImageGetsANameButNoBlock)
{
    auto* pSilent = new SilentSteering(&sys().dil);
    ASSERT_EQ(0, vpSysCreateSensorObject(&sys(), pSilent, "SILENT", drive.host().messageLock().handle()));
    const Bytes image = saveImage(sys(), utilities(), VPSYS_RUNTIME_FULL);
    uint8_t silentId = 0;
    size_t sensorBlocks = 0;
    size_t nameBlocks = 0;
    for (const FileBlock& b : blocksOf(image)) {
        if (b.type == VP_BLOCK_NAME_ASSIGN) {
            ++nameBlocks;
            // The name starts behind the object id byte and is read up to its terminating zero.
            if (std::string(reinterpret_cast<const char*>(b.payload.data()) + 1) == "SILENT") {
                silentId = b.id;
            }
        }
        if (b.type == VP_BLOCK_SENSOR_RUNTIME) {
            ++sensorBlocks;
            // This works in one pass because the name blocks come before the sensor blocks, so the
            // id of SILENT is known by now.
            EXPECT_NE(silentId, b.id);
        }
    }
    EXPECT_NE(0, silentId);
    // Every other named object has a sensor block; SILENT is the one missing.
    EXPECT_EQ(nameBlocks - 1, sensorBlocks);
}

// Block ids are one byte: an engine of more objects than that cannot be named in an image, and
// its image is refused before anything is written for the objects.
TEST_F(SysRuntime, AnEngineOfMoreThan255ObjectsSavesNoImage)
{
    utList_o* hList = nullptr;
    ASSERT_EQ(0, vpDILGetList(&sys().dil, &hList));
    // Fills the list up to 256 objects, one more than the ids 1 to 255 can name. The number in the
    // name keeps each name unique.
    for (int i = utListSize(hList); i < 256; ++i) {
        auto* pSilent = new SilentSteering(&sys().dil);
        const std::string name = "SILENT" + std::to_string(i);
        ASSERT_EQ(0, vpSysCreateSensorObject(&sys(), pSilent, name.c_str(), drive.host().messageLock().handle()));
    }
    ASSERT_EQ(256, utListSize(hList));
    int rc = 0;
    const Bytes image = saveImage(sys(), utilities(), VPSYS_RUNTIME_FULL, &rc);
    EXPECT_EQ(VP_ERR_FILE, NumberOf(rc));
    EXPECT_EQ("More objects than a runtime image can name", drive.host().newestError());
    // Bytes may already be in the file when the save is refused, but none of them may be a name
    // block.
    for (const FileBlock& b : blocksOf(image)) {
        EXPECT_NE(VP_BLOCK_NAME_ASSIGN, b.type);
    }
    EXPECT_EQ(0, drive.host().objectLock().depth());
}

TEST_F(SysRuntime, LearnedValuesComeBackInARebuiltEngine)
{
    KF& kf = sys().fl.kf;
    // Set by hand and before both the payload and the image are taken, so that the rebuilt engine
    // can get these figures from the image alone.
    kf.dWheelTrack = 158.25;
    kf.av0.i32AV0 = 2071;
    kf.aWheels[0].dDpp = 2.0375;
    const Bytes before = flPayload(sys());
    const Bytes image = saveImage(sys(), utilities(), VPSYS_RUNTIME_FULL);

    BareSystem rebuilt;
    ASSERT_EQ(0, rebuilt.FromImage(image));
    EXPECT_EQ(VP_SIG_PL, rebuilt.system.pl.GetSignature());
    EXPECT_DOUBLE_EQ(158.25, rebuilt.system.fl.kf.dWheelTrack);
    EXPECT_EQ(2071, rebuilt.system.fl.kf.av0.i32AV0);
    EXPECT_DOUBLE_EQ(2.0375, rebuilt.system.fl.kf.aWheels[0].dDpp);
    const Bytes after = flPayload(rebuilt.system);
    // The sizes must agree first, because std::equal reads as many bytes from `after` as `before`
    // has.
    ASSERT_EQ(before.size(), after.size());
    // Learned values and parameters (after the position records) are those of the image.
    EXPECT_TRUE(std::equal(before.begin() + 108, before.end(), after.begin() + 108));
    // Every object the image names exists again, under its name.
    const std::vector<FileBlock> blocks = blocksOf(image);
    std::vector<std::string> named;
    for (const FileBlock& b : blocks) {
        if (b.type == VP_BLOCK_NAME_ASSIGN) {
            named.emplace_back(reinterpret_cast<const char*>(b.payload.data()) + 1);
        }
    }
    const std::vector<std::string> got = rebuilt.Names();
    // Checks that no name got lost; neither the order nor additional objects matter here.
    for (const std::string& n : named) {
        EXPECT_NE(got.end(), std::find(got.begin(), got.end(), n)) << n;
    }
}

TEST_F(SysRuntime, NameAssignOfObjectsWithoutAKindOnlyWarns)
{
    const Bytes minimal = minimalImage(sys(), utilities());
    const std::vector<FileBlock> blocks = blocksOf(minimal);
    // The first 11 bytes are the byte-order byte, a four-byte header and the six bytes of
    // VERSION_INFO. The name blocks go in right behind them, and the rest of the image follows
    // from byte 11.
    Bytes image(minimal.begin(), minimal.begin() + 1 + 4 + 6);
    // No sensor object can be made for the ids 7 and 12, so the build has to step over these names
    // and still succeed.
    for (uint8_t objectId : {uint8_t{7}, uint8_t{12}}) {
        Bytes record(31, 0);
        record[0] = objectId;
        const std::string name = "NOKIND" + std::to_string(objectId);
        std::memcpy(record.data() + 1, name.data(), name.size());
        const Bytes b = blockBytes(VP_BLOCK_NAME_ASSIGN, objectId, record);
        image.insert(image.end(), b.begin(), b.end());
    }
    image.insert(image.end(), minimal.begin() + 11, minimal.end());
    BareSystem bare;
    ASSERT_EQ(0, bare.FromImage(image));
    // Nine is the count without any name block, so neither name produced an object.
    EXPECT_EQ(9u, bare.Names().size());
}

TEST_F(SysRuntime, AFailedBuildLeavesNothingBuilt)
{
    const Bytes good = minimalImage(sys(), utilities());
    // Byte-order byte, then type, id and a length of 5 with its low byte first, then five payload
    // bytes: one short of the six of a VERSION_INFO.
    Bytes shortVersion = {0, VP_BLOCK_VERSION_INFO, 0, 5, 0, 1, 1, 0, 0, 0};
    Bytes firstNotVersion = good;
    // Index 1 is the type byte of the first block, right behind the byte-order byte.
    firstNotVersion[1] = VP_BLOCK_LABEL;
    Bytes badFL = good;
    // Index 16: one byte-order byte, ten bytes of VERSION_INFO block, four of FL header, then the
    // second payload byte. This relies on a minimal image having the FL block directly after the
    // version.
    badFL[1 + 10 + 4 + 1] = 20;  // the FL block's version byte
    // Two more payload bytes than needed. They must be passed over by the length in the header, so
    // that the FL block behind them is found and the image builds.
    Bytes longVersion = {0, VP_BLOCK_VERSION_INFO, 0, 8, 0, 1, 1, 0, 0, 0, 0, 0xAA, 0xBB};
    longVersion.insert(longVersion.end(), good.begin() + 11, good.end());
    struct Case {
        const char* what;
        Bytes image;
        bool builds;
    };
    const Case cases[] = {
        {"VERSION_INFO of 5 bytes", shortVersion, false},
        {"first block not VERSION_INFO", firstNotVersion, false},
        {"FL block of version 20", badFL, false},
        {"only the version", Bytes(good.begin(), good.begin() + 11), false},
        {"VERSION_INFO of 8 bytes", longVersion, true},
    };
    for (const Case& c : cases) {
        // A new system per case, so that a refusal cannot be hidden by what an earlier case built.
        BareSystem bare;
        const int rc = bare.FromImage(c.image);
        if (c.builds) {
            EXPECT_EQ(0, rc) << c.what;
            continue;
        }
        EXPECT_LT(rc, 0) << c.what;
        EXPECT_EQ(VP_SIG_NONE, bare.system.pl.GetSignature()) << c.what;
        EXPECT_EQ(VP_SIG_NONE, bare.system.fl.GetSignature()) << c.what;
        EXPECT_EQ(nullptr, bare.system.dil.hObjectList) << c.what;
        EXPECT_EQ(0, bare.host.objectLock().depth()) << c.what;
        // The host goes on with its next image.
        EXPECT_EQ(0, bare.FromImage(good)) << c.what;
        EXPECT_EQ(9u, bare.Names().size()) << c.what;
    }
}

TEST_F(SysRuntime, RestoreIntoTheBuiltEngine)
{
    const Bytes image = saveImage(sys(), utilities(), VPSYS_RUNTIME_FULL);
    const double track = sys().fl.kf.dWheelTrack;
    // Moved away from the saved value, so that the old track width can come back from the image
    // alone.
    sys().fl.kf.dWheelTrack = track + 3.0;
    vptest::MemoryIO file(utilities(), kRuntimeFileCapacity);
    file.setContent(image);
    ASSERT_EQ(0, vpSysRestoreRuntime(&sys(), file.handle()));
    EXPECT_DOUBLE_EQ(track, sys().fl.kf.dWheelTrack);
    // The restored engine must also go on driving, not just hold the right value.
    EXPECT_EQ(0, drive.step());
}

}  // namespace
