/*
 * Runs applyStorageKeys against real storage files in a temporary folder and checks both the
 * returned lists and what is on disk. The cases cover a healthy storage, a damaged one, refused
 * keys files and the bundled keys file. Each test makes its own folder before it touches a
 * storage, so no test sees another's keys.
 */
#include "drive/keys/StorageKeys.h"

#include "persistency/testsupport/TempStorageFolder.h"

#include "ara/per/exceptions.h"
#include "ara/per/key_value_storage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace pos::drive {
namespace {

const char* const kKeys = R"({
  "formatVersion": 1,
  "values": {
    "zavEnabled": {"type": "bool", "value": true},
    "visualOdometryEnabled": {"type": "bool", "value": false},
    "mmNewPositionCalculationIntervalMS": {"type": "uint32", "value": 3000},
    "odometryEnabled": {"type": "bool", "value": true}
  }
})";

std::string readAll(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(StorageKeys, SetsEveryKeyAndKeepsTheStoragesOtherValues)
{
    persistency_testing::TempStorageFolder folder;
    {
        // The inner block ends this storage object before applyStorageKeys opens the same storage.
        // zavEnabled starts as false, so reading true later shows that it was overwritten.
        ara::per::KeyValueStorage kvs(kApplicationStorage);
        kvs.SetValue("lastPosition", ara::per::KvsType(std::string("kept")));
        kvs.SetValue("zavEnabled", ara::per::KvsType(false));
        kvs.SyncToStorage();
    }
    const AppliedKeys applied = applyStorageKeys(kKeys, "keys.json");
    // The names come sorted, not as written: odometryEnabled is last in kKeys but first here.
    EXPECT_EQ(applied.on, (std::vector<std::string>{"odometryEnabled", "zavEnabled"}));
    EXPECT_EQ(applied.off, (std::vector<std::string>{"visualOdometryEnabled"}));
    EXPECT_EQ(applied.values, (std::vector<std::string>{"mmNewPositionCalculationIntervalMS"}));

    // A new storage object reads the values back, so the check does not lean on the one that set
    // them.
    ara::per::KeyValueStorage kvs(kApplicationStorage);
    EXPECT_TRUE(kvs.GetValue("zavEnabled").GetBool());
    EXPECT_EQ(kvs.GetValue("mmNewPositionCalculationIntervalMS").GetUInt(), 3000u);
    EXPECT_EQ(kvs.GetValue("lastPosition").GetString(), "kept");
}

TEST(StorageKeys, ADamagedStorageIsKeptAsideAndTheKeysGoIntoAFreshOne)
{
    persistency_testing::TempStorageFolder folder;
    const std::filesystem::path file = std::filesystem::path(folder.path()) / "POS_Key_Value_Port.json";
    // The temporary stream closes at the end of this statement, so the broken text is in the file
    // before the storage is opened.
    std::ofstream(file) << "{ not json";
    applyStorageKeys(kKeys, "keys.json");
    EXPECT_NE(readAll(file).find("\"zavEnabled\""), std::string::npos);
    std::size_t aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        aside += entry.path().filename().string().find(".damaged-") != std::string::npos;
    }
    EXPECT_EQ(aside, 1u);
}

// A keys file the application could not take as it stands is refused whole, naming the key.
TEST(StorageKeys, ADamagedKeysFileChangesNothing)
{
    struct Case {
        const char* values;
        // The text expected right after "keys.json: " in the message. The missing value, the
        // repeated key and the -5 are refused while parsing, the other three by the check against
        // the tuning keys.
        const char* fault;
    };
    const Case cases[] = {
        {R"("zavEnabled": {"type": "bool"})", "key \"zavEnabled\": no value"},
        {R"("zavEnabld": {"type": "bool", "value": true})", "key \"zavEnabld\": not a key of the application"},
        {R"("zavEnabled": {"type": "bool", "value": true}, "zavEnabled": {"type": "bool", "value": false})",
         "key \"zavEnabled\": given twice"},
        {R"("GNSSTimeOutValue_ms": {"type": "string", "value": "fifty"})",
         "key \"GNSSTimeOutValue_ms\": a string, the application reads a uint32"},
        {R"("zavEnabled": {"type": "uint8", "value": 1})", "key \"zavEnabled\": a uint8, the application reads a bool"},
        {R"("GNSSTimeOutValue_ms": {"type": "uint32", "value": -5})",
         "key \"GNSSTimeOutValue_ms\": value -5 outside the range of uint32"},
    };
    persistency_testing::TempStorageFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        const std::string text = std::string(R"({"formatVersion": 1, "values": {)") + c.values + "}}";
        try {
            applyStorageKeys(text, "keys.json");
            // Reached only when nothing was thrown; an exception of another type is not caught
            // here and fails the test.
            ADD_FAILURE() << "taken";
        } catch (const ara::per::ExceptionDamagedFile& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("keys.json: ") + c.fault), std::string::npos) << e.what();
        }
        // The folder is shared by all cases, so a storage file left by one of them would show
        // here.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder.path()) / "POS_Key_Value_Port.json"));
    }
}

TEST(StorageKeys, TheBundledKeysFileIsTaken)
{
    persistency_testing::TempStorageFolder folder;
    const AppliedKeys applied = applyStorageKeys(readAll(POS_DRIVE_DATA_DIR "/all-keys.json"), "all-keys.json");
    // Counts only the switches that are on; this number must follow when the bundled file gains or
    // loses one.
    EXPECT_EQ(applied.on.size(), 8u);
}

}  // namespace
}  // namespace pos::drive
