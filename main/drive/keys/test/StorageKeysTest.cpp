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
        ara::per::KeyValueStorage kvs(kApplicationStorage);
        kvs.SetValue("lastPosition", ara::per::KvsType(std::string("kept")));
        kvs.SetValue("zavEnabled", ara::per::KvsType(false));
        kvs.SyncToStorage();
    }
    const AppliedKeys applied = applyStorageKeys(kKeys, "keys.json");
    EXPECT_EQ(applied.on, (std::vector<std::string>{"odometryEnabled", "zavEnabled"}));
    EXPECT_EQ(applied.off, (std::vector<std::string>{"visualOdometryEnabled"}));
    EXPECT_EQ(applied.values, (std::vector<std::string>{"mmNewPositionCalculationIntervalMS"}));

    ara::per::KeyValueStorage kvs(kApplicationStorage);
    EXPECT_TRUE(kvs.GetValue("zavEnabled").GetBool());
    EXPECT_EQ(kvs.GetValue("mmNewPositionCalculationIntervalMS").GetUInt(), 3000u);
    EXPECT_EQ(kvs.GetValue("lastPosition").GetString(), "kept");
}

TEST(StorageKeys, ADamagedStorageIsKeptAsideAndTheKeysGoIntoAFreshOne)
{
    persistency_testing::TempStorageFolder folder;
    const std::filesystem::path file = std::filesystem::path(folder.path()) / "POS_Key_Value_Port.json";
    std::ofstream(file) << "{ not json";
    applyStorageKeys(kKeys, "keys.json");
    EXPECT_NE(readAll(file).find("\"zavEnabled\""), std::string::npos);
    std::size_t aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        aside += entry.path().filename().string().find(".damaged-") != std::string::npos;
    }
    EXPECT_EQ(aside, 1u);
}

TEST(StorageKeys, ADamagedKeysFileChangesNothing)
{
    persistency_testing::TempStorageFolder folder;
    EXPECT_THROW(applyStorageKeys(R"({"formatVersion": 1, "values": {"zavEnabled": {"type": "bool"}}})", "keys.json"),
                 ara::per::ExceptionDamagedFile);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder.path()) / "POS_Key_Value_Port.json"));
}

}  // namespace
}  // namespace pos::drive
