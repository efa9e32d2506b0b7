/*
 * Tests the way of a runtime image into the key-value storage and back, at three levels: the
 * wrapper alone, the pools of the manager, and a positioning tool that builds, saves and restores
 * an engine. Each test works on a storage in a temporary folder and captures the log, since some
 * outcomes show only as log records. The wrapper tests pass a null I/O object, while the tool
 * tests go through the registered pools, so a manager must be initialized before the tool is.
 */
#include "nvm/KIROIOWrapper.h"
#include "nvm/KIRONvmManager.h"
#include "persistency/Persistency.h"
#include "persistency/testsupport/TempStorageFolder.h"

#include "ara/log/capture.h"
#include "ara/log/logging.h"
#include "ara/per/testing.h"
#include "utio.h"
#include "veskcore/positioning/PositioningConfig.h"
#include "veskcore/positioning/PositioningTool.h"
#include "veskcore/positioning/StringUtil.h"
#include "zel/pos/vp/vpsignatures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <numeric>

namespace nvm_test {

using ara::log::LogLevel;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kStorage = "POS_Key_Value_Port";

class NvmTest : public ::testing::Test {
protected:
    // The old access object is destroyed first, so no manager or wrapper may still refer to it;
    // the new one has to find its data in the storage.
    void reopen()
    {
        persistency.reset();
        persistency.emplace(kStorage, logger);
    }
    /// The memory callbacks do not look at the I/O object; the positioning tool's test below
    /// goes through a real one.
    utIO_o* attach(veskcore::IVeskIOWrapper&) { return nullptr; }

    persistency_testing::TempStorageFolder folder;
    ara::log::testing::CaptureSink log;
    ara::log::Logger& logger = ara::log::CreateLogger("DBAC", "Persistency access");
    std::optional<Persistency> persistency{std::in_place, kStorage, logger};
};

TEST_F(NvmTest, AWriteOpenClosedAtOnceStoresNothing)
{
    KIROIOWrapper wrapper(&*persistency, utIOMemCallBacks);
    utIO_o* io = attach(wrapper);
    // Without a write before the close the image has no bytes, and an empty image must not reach
    // the storage: the key list stays empty.
    ASSERT_EQ(wrapper.open(io, UT_IO_MODE_WRITE, UT_IO_DATA_BINARY), 0);
    EXPECT_LT(wrapper.close(io), 0);  // the writer learns that nothing was stored
    EXPECT_EQ(log.count("KIOW", LogLevel::kError, KIROIOWrapper::kStoreFailedText), 1u);
    EXPECT_TRUE(persistency->getAllKeys().empty());
    EXPECT_TRUE(wrapper.detach());
}

TEST_F(NvmTest, AWrittenImageIsStoredWholeUnderItsKeys)
{
    KIROIOWrapper wrapper(&*persistency, utIOMemCallBacks);
    utIO_o* io = attach(wrapper);
    // 100 bytes fit into the first buffer of 8192, while 20000 exceed even twice that size. Both
    // are multiples of the chunk size 50, so the last chunk ends exactly at the image's end.
    for (const std::size_t size : {std::size_t{100}, std::size_t{20000}}) {
        SCOPED_TRACE(size);
        Bytes image(size);
        // The values count up from 1 and wrap after 255 to 0, so neighbouring chunks differ and a
        // lost or misplaced one shows in the comparison.
        std::iota(image.begin(), image.end(), std::uint8_t{1});
        ASSERT_EQ(wrapper.open(io, UT_IO_MODE_WRITE, UT_IO_DATA_BINARY), 0);
        // In chunks, as the engine writes; the second size outgrows the first buffer.
        for (std::size_t at = 0; at < size; at += 50) {
            ASSERT_EQ(wrapper.write(io, image.data() + at, 1, 50), 50);
        }
        // Growing a vector can move its memory, so the context must point into the buffer as it is
        // now, not as it was at open.
        EXPECT_TRUE(wrapper.isContextInsideBuffer());
        EXPECT_EQ(wrapper.close(io), 0);
        EXPECT_EQ(persistency->controlledReadBinaryData("rnfPayload"), image);
        EXPECT_EQ(persistency->get<std::uint64_t>("rnfPayloadbeforeRW"), size);
        EXPECT_EQ(persistency->get<std::uint64_t>("rnfPayloadafterRW"), size);
    }

    persistency->setStoringAllowed(false);
    log.clear();
    // Opening and writing touch only memory and still succeed; the storage's refusal shows first
    // at close. The wrapper is driven directly here, without a call of takesWrites() beforehand.
    ASSERT_EQ(wrapper.open(io, UT_IO_MODE_WRITE, UT_IO_DATA_BINARY), 0);
    ASSERT_EQ(wrapper.write(io, "x", 1, 1), 1);
    EXPECT_LT(wrapper.close(io), 0);
    EXPECT_EQ(log.count("DBAC", LogLevel::kInfo,
                        "Modifications not allowed. Tried to controlledSaveBinaryData with key  rnfPayload"),
              1u);
    EXPECT_EQ(log.count("KIOW", LogLevel::kError, KIROIOWrapper::kStoreFailedText), 1u);
}

TEST_F(NvmTest, TheStoredImageIsReadBackAfterTheStoreNameIsSet)
{
    ASSERT_TRUE(persistency->controlledSaveBinaryData({7, 8, 9}, "rnfPayload"));
    KIROIOWrapper wrapper(&*persistency, utIOMemCallBacks);
    EXPECT_TRUE(wrapper.setStoreName("mainStore"));
    EXPECT_EQ(wrapper.getFileName(), "mainStore");
    utIO_o* io = attach(wrapper);
    ASSERT_EQ(wrapper.open(io, UT_IO_MODE_READ, UT_IO_DATA_BINARY), 0);
    std::uint8_t read[8] = {};
    // Eight bytes are asked for and three exist, so the short read returns 3 and the last byte, 9,
    // sits at index 2.
    EXPECT_EQ(wrapper.read(io, read, 1, sizeof read), 3);
    EXPECT_EQ(read[2], 9);
    EXPECT_EQ(wrapper.close(io), 0);
    EXPECT_EQ(persistency->controlledReadBinaryData("rnfPayload"), (Bytes{7, 8, 9}));  // a read stores nothing

    KIROIOWrapper empty(&*persistency, utIOMemCallBacks);
    // Only a size record is removed and the payload key stays, yet the image must no longer count
    // as loadable.
    persistency->remove("rnfPayloadafterRW");
    EXPECT_FALSE(empty.setStoreName("mainStore"));
    utIO_o* emptyIo = attach(empty);
    EXPECT_NE(empty.open(emptyIo, UT_IO_MODE_READ, UT_IO_DATA_BINARY), 0);  // nothing to read
    EXPECT_EQ(empty.getMode(), std::uint32_t{UT_IO_MODE_READ});
    EXPECT_FALSE(empty.wasOpened());
}

TEST_F(NvmTest, TheManagerRegistersTheRestoreAndSavePools)
{
    {
        // The block ends the manager's life before the registry is checked for null below, so the
        // destructor's unregistering is tested too.
        KIRONvmManager manager(*persistency);
        EXPECT_TRUE(manager.init());
        EXPECT_EQ(log.count("NVMM", LogLevel::kInfo, "NvmManager::init"), 1u);
        const veskcore::IOPool* restore = veskcore::getIOPool(veskcore::kPoolRuntimeRestore);
        const veskcore::IOPool* save = veskcore::getIOPool(veskcore::kPoolRuntimeSave);
        ASSERT_NE(restore, nullptr);
        ASSERT_NE(save, nullptr);
        EXPECT_EQ(*restore, (veskcore::IOPool{&manager.defaultImage(), &manager.runtimeImage()}));
        EXPECT_EQ(*save, (veskcore::IOPool{&manager.runtimeImage()}));
        EXPECT_EQ(manager.defaultImage().getWrapperId(), 6u);
        EXPECT_EQ(manager.defaultImage().getFileName(), "/etc/vp_default.rnf");
        EXPECT_EQ(manager.storedImage().getFileName(), "mainStore");
    }
    EXPECT_EQ(veskcore::getIOPool(veskcore::kPoolRuntimeRestore), nullptr);
    EXPECT_EQ(veskcore::getIOPool(veskcore::kPoolRuntimeSave), nullptr);
}

/// An engine file with the three objects a build needs.
std::string engineFile()
{
    // The leading std::string makes each + a concatenation. A host name is used twice: as a value
    // under [VP System] and as the title of its own section.
    return std::string("[VP System]\nGPS = ") + VP_HOST_NAME_GPS + "\nAngularVelocity = " + VP_HOST_NAME_ANGVEL +
           "\nTemperature = " + VP_HOST_NAME_TEMP + "\n\n[VP SYS]\n\n[VP PL]\n\n[VP FL]\n\n[VP DIL]\n\n[" +
           VP_HOST_NAME_GPS + "]\nVPBUFFERSIZE = 50\n[" + VP_HOST_NAME_ANGVEL + "]\n[" + VP_HOST_NAME_TEMP + "]\n";
}

/// Points the configuration at an engine file written into the test folder.
void useEngineFile(veskcore::PositioningConfig& config, const std::string& folder)
{
    const std::string ini = folder + "/vp.ini";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the configuration points to it.
    std::ofstream(ini) << engineFile();
    config.setConfigFile(veskcore::StringUtil::toWide(ini));
}

TEST_F(NvmTest, ThePositioningToolRestoresTheStoredImageAfterAReopen)
{
    veskcore::PositioningConfig config;
    useEngineFile(config, folder.path());
    // One start and stop of the engine. The manager is declared before the tool, so its pools
    // outlive the tool. The expected generation is compared only for a restored engine, so the 0
    // of the first run is never checked.
    const auto run = [&](veskcore::Uint32 expectedRestored, bool restored) {
        KIRONvmManager manager(*persistency);
        manager.init();
        veskcore::PositioningTool tool;
        veskcore::Error error;
        tool.initialize(&config, &error);
        EXPECT_TRUE(error.isOk());
        EXPECT_EQ(tool.isRuntimeRestored(), restored);
        if (restored) {
            EXPECT_EQ(tool.getRestoredGeneration(), expectedRestored);
        }
        EXPECT_EQ(tool.saveNextGeneration(), 0);
        tool.destroySystem(&error);
    };
    run(0, false);  // no image yet: built from the engine file, saves generation 1
    const auto first = persistency->controlledReadBinaryData("rnfPayload");
    ASSERT_TRUE(first);
    reopen();
    run(1, true);
    const auto second = persistency->controlledReadBinaryData("rnfPayload");
    ASSERT_TRUE(second);
    const auto generation = [](const Bytes& image) {
        // The counter is four bytes, lowest first, starting 20 bytes before the end: in an image
        // of 100 bytes at index 80. Bytes 2, 0, 0, 0 give 2.
        const std::size_t at = image.size() - 2 - 14 - 4;  // in front of the trailer and check sum
        return image[at] | image[at + 1] << 8 | image[at + 2] << 16 | image[at + 3] << 24;
    };
    EXPECT_EQ(generation(*first), 1);
    EXPECT_EQ(generation(*second), 2);
}

// While an image is stored the engine file is not read: every start says so, naming the file, so
// that an edited or damaged file does not go unnoticed.
TEST_F(NvmTest, AStartFromTheStoredImageSaysThatTheEngineFileWasNotRead)
{
    veskcore::PositioningConfig config;
    useEngineFile(config, folder.path());
    const std::string notice = "Engine built from the stored runtime image; its configuration file was not read: " +
                               folder.path() + "/vp.ini (a change to it takes effect once no runtime image is stored)";
    // Returns how many log records carry the notice in this start alone, as the log is cleared
    // first. Each start also saves an image, from which the next one is built.
    const auto start = [&] {
        log.clear();
        KIRONvmManager manager(*persistency);
        manager.init();
        veskcore::PositioningTool tool;
        veskcore::Error error;
        tool.initialize(&config, &error);
        EXPECT_TRUE(error.isOk());
        EXPECT_EQ(tool.saveNextGeneration(), 0);
        tool.destroySystem(&error);
        std::size_t told = 0;
        for (const auto& record : log.records()) {
            told += record.text.find(notice) != std::string::npos;
        }
        return told;
    };
    EXPECT_EQ(start(), 0u);  // built from the file
    reopen();
    std::ofstream(folder.path() + "/vp.ini") << "[VP System\n";  // damaged, and not read
    EXPECT_EQ(start(), 1u);
}

// A save whose image the storage refuses fails through the positioning tool; after the shutdown
// preparation has forbidden storing, a save of the engine (its periodic or stop-time one) is not
// tried: no error, and the image of the preparation stays.
TEST_F(NvmTest, ASaveThatIsNotStoredFailsAndOneWhileStoringIsForbiddenIsNotTried)
{
    veskcore::PositioningConfig config;
    useEngineFile(config, folder.path());
    KIRONvmManager manager(*persistency);
    manager.init();
    veskcore::PositioningTool tool;
    veskcore::Error error;
    tool.initialize(&config, &error);
    ASSERT_TRUE(error.isOk());
    ASSERT_EQ(tool.saveNextGeneration(), 0);
    // The refusal inside the storage library has to come up through close and the runtime wrapper
    // as a nonzero result of the tool.
    ara::per::testing::failNextSave();
    log.clear();
    EXPECT_NE(tool.saveNextGeneration(), 0);
    EXPECT_EQ(log.count("KIOW", LogLevel::kError, KIROIOWrapper::kStoreFailedText), 1u);

    const auto prepared = persistency->controlledReadBinaryData(KIROIOWrapper::kPayloadKey);
    ASSERT_TRUE(prepared);
    persistency->setStoringAllowed(false);
    log.clear();
    EXPECT_EQ(tool.saveNextGeneration(), 0);
    for (const auto& record : log.records()) {
        // Less severe levels have larger numbers, so greater than kWarn means information or
        // below: a save that is not tried is neither a warning nor an error.
        EXPECT_GT(record.level, LogLevel::kWarn) << record.contextId << ": " << record.text;
    }
    bool told = false;
    for (const auto& record : log.records()) {
        told = told ||
               record.text.find("Runtime not saved, its store takes no writes now: mainStore") != std::string::npos;
    }
    EXPECT_TRUE(told);
    EXPECT_EQ(persistency->controlledReadBinaryData(KIROIOWrapper::kPayloadKey), prepared);
    persistency->setStoringAllowed(true);
    tool.destroySystem(&error);
}

}  // namespace nvm_test
