#include "persistency/Persistency.h"
#include "persistency/testsupport/TempStorageFolder.h"

#include "ara/log/capture.h"
#include "ara/log/logging.h"
#include "ara/per/exceptions.h"
#include "ara/per/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace persistency_test {

using ara::log::testing::Record;
using Args = std::vector<std::string>;

constexpr const char* kStorage = "POS_Key_Value_Port";

class PersistencyTest : public ::testing::Test {
protected:
    /// The log statements of the context, each as its arguments.
    std::vector<Args> lines() const
    {
        std::vector<Args> result;
        for (const Record& r : log.records()) {
            if (r.contextId == "DBAC") {
                result.push_back(r.arguments);
            }
        }
        return result;
    }
    /// The records of the context at that level.
    std::vector<Record> records(ara::log::LogLevel level) const
    {
        std::vector<Record> result;
        for (const Record& r : log.records()) {
            if (r.contextId == "DBAC" && r.level == level) {
                result.push_back(r);
            }
        }
        return result;
    }
    bool logged(const Args& args) const
    {
        const auto all = lines();
        return std::find(all.begin(), all.end(), args) != all.end();
    }
    /// A storage opened anew, after every other of its name is gone, reads what reached the file.
    ara::per::KvsType fromFile(const std::string& key)
    {
        persistency.reset();
        ara::per::KeyValueStorage storage(kStorage);
        return storage.GetValue(key);
    }

    persistency_testing::TempStorageFolder folder;
    ara::log::testing::CaptureSink log;
    ara::log::Logger& logger = ara::log::CreateLogger("DBAC", "Persistency access");
    std::optional<Persistency> persistency{std::in_place, kStorage, logger};
};

TEST_F(PersistencyTest, TypedReads)
{
    ara::per::KeyValueStorage storage(kStorage);
    storage.SetValue("flag", ara::per::KvsType(true));
    storage.SetValue("wide", ara::per::KvsType(std::uint32_t{7}));
    storage.SetValue("small", ara::per::KvsType(std::uint8_t{200}));
    storage.SetValue("ratio", ara::per::KvsType(0.25));
    storage.SetValue("name", ara::per::KvsType("Gauss-Newton"));
    storage.SetValue("count", ara::per::KvsType(std::uint64_t{1} << 40));

    struct Case {
        const char* name;
        std::function<bool()> read;
        std::vector<Args> expected;
    };
    Persistency& p = *persistency;
    const Case cases[] = {
        {"bool true", [&] { return p.get<bool>("flag") == true; }, {{"Got entry ", "flag", "=", "1"}}},
        {"uint8", [&] { return p.get<std::uint8_t>("small") == 200; }, {{"Got entry ", "small", "=", "200"}}},
        {"uint64", [&] { return p.get<std::uint64_t>("count") == (std::uint64_t{1} << 40); },
         {{"Got entry ", "count", "=", "1099511627776"}}},
        {"double", [&] { return p.get<double>("ratio") == 0.25; }, {{"Got entry ", "ratio", "=", "0.25"}}},
        {"text", [&] { return p.get<std::string>("name") == "Gauss-Newton"; },
         {{"Got entry ", "name", "=", "Gauss-Newton"}}},
        {"uint32 read as uint16", [&] { return !p.get<std::uint16_t>("wide"); },
         {{"Stored value ignored, it is not of the kind this setting takes: key wide holds a uint32, wanted a uint16"},
          {"No such entry for ", "wide"}}},
        {"missing", [&] { return !p.get<bool>("absent"); }, {{"No such entry for ", "absent"}}},
        {"throwing getter",
         [&] {
             ara::per::testing::failNextGetters(1);
             return !p.get<std::uint32_t>("wide");
         },
         {{"Unable to extract value for key ", "wide", "\n\t", "getter failure injected by a test"},
          {"No such entry for ", "wide"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        EXPECT_TRUE(c.read());
        EXPECT_EQ(lines(), c.expected);
    }
}

TEST_F(PersistencyTest, AValueOfAnotherKindIsAWarningAndAMissingOneIsNot)
{
    ara::per::KeyValueStorage storage(kStorage);
    storage.SetValue("GNSSTimeOutValue_ms", ara::per::KvsType("fifty"));
    EXPECT_FALSE(persistency->get<std::uint32_t>("GNSSTimeOutValue_ms"));
    EXPECT_FALSE(persistency->get<std::uint32_t>("absent"));
    const auto warnings = records(ara::log::LogLevel::kWarn);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].text.find("GNSSTimeOutValue_ms holds a string, wanted a uint32"), std::string::npos)
        << warnings[0].text;
}

TEST_F(PersistencyTest, WritesWhileForbiddenAreRefusedAndAllowedOnesReachTheFile)
{
    persistency->setStoringAllowed(false);
    EXPECT_FALSE(persistency->isStoringAllowed());
    EXPECT_FALSE(persistency->set<std::uint32_t>("interval", 1000));
    EXPECT_FALSE(persistency->remove("interval"));
    EXPECT_FALSE(persistency->controlledSaveBinaryData({1, 2}, "block"));
    EXPECT_TRUE(logged({"Database: storing", "forbidden"}));
    EXPECT_TRUE(logged({"Modifications not allowed. Tried to set value for key ", "interval"}));
    EXPECT_TRUE(logged({"Modifications not allowed. Tried to remove key ", "interval"}));
    EXPECT_TRUE(logged({"Modifications not allowed. Tried to controlledSaveBinaryData with key ", "block"}));
    EXPECT_TRUE(persistency->getAllKeys().empty());

    persistency->setStoringAllowed(true);
    EXPECT_TRUE(logged({"Database: storing", "allowed"}));
    EXPECT_TRUE(persistency->set<std::uint32_t>("interval", 1000));
    const ara::per::KvsType stored = fromFile("interval");
    ASSERT_EQ(stored.GetType(), ara::per::KvsType::kUInt32);
    EXPECT_EQ(stored.GetUInt(), 1000u);
}

TEST_F(PersistencyTest, ControlledBlocks)
{
    EXPECT_TRUE(persistency->controlledSaveBinaryData({}, "empty"));
    EXPECT_TRUE(logged({"empty", ", controlledSaveBinaryData will store ", "0", " bytes"}));
    EXPECT_EQ(persistency->getAllKeys(), (std::vector<std::string>{"empty", "emptyafterRW", "emptybeforeRW"}));
    const auto empty = persistency->controlledReadBinaryData("empty");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    EXPECT_TRUE(persistency->controlledSaveBinaryData({0x00, 0x7F, 0xFF}, "block"));
    log.clear();
    EXPECT_EQ(persistency->controlledReadBinaryData("block"), (Persistency::Bytes{0, 127, 255}));
    EXPECT_TRUE(logged({"Got entry ", "block", "=", "{ 0 127 255 }"}));
    EXPECT_TRUE(logged({"controlledReadBinaryData loaded ", "3", " bytes"}));

    ara::per::KeyValueStorage storage(kStorage);
    storage.SetValue("blockafterRW", ara::per::KvsType(std::uint64_t{4}));
    log.clear();
    EXPECT_FALSE(persistency->controlledReadBinaryData("block"));
    EXPECT_TRUE(logged({"controlledReadBinaryData no data size "}));
    storage.RemoveKey("blockafterRW");
    EXPECT_FALSE(persistency->controlledReadBinaryData("block"));
    // Sizes that disagree are a save that was cut short: a warning names the key each time.
    const auto warnings = records(ara::log::LogLevel::kWarn);
    ASSERT_EQ(warnings.size(), 2u);
    for (const Record& warning : warnings) {
        EXPECT_EQ(warning.arguments,
                  (Args{"Stored block dropped, its sizes disagree (a save was interrupted): key block"}));
    }
    log.clear();
    EXPECT_FALSE(persistency->controlledReadBinaryData("never saved"));
    EXPECT_TRUE(records(ara::log::LogLevel::kWarn).empty());

    // Sizes that agree but promise less (a block an interrupted save left behind) or more than
    // the block holds, or more than any block may hold.
    for (const std::uint64_t size : {std::uint64_t{2}, std::uint64_t{4}, std::uint64_t{1} << 62}) {
        storage.SetValue("blockbeforeRW", ara::per::KvsType(size));
        storage.SetValue("blockafterRW", ara::per::KvsType(size));
        log.clear();
        EXPECT_FALSE(persistency->controlledReadBinaryData("block"));
        EXPECT_TRUE(logged({"No such entry for ", "block"}));
        EXPECT_TRUE(logged({"controlledReadBinaryData failed to load ", "block", " size beforeRW: ",
                            std::to_string(size), " size afterRW: ", std::to_string(size)}));
    }
}

TEST_F(PersistencyTest, AFailedSaveKeepsThePreviousBlockAndStillCallsBack)
{
    std::vector<std::pair<std::string, bool>> callbacks;
    persistency->setSaveCallback([&](const std::string& key, bool saved) { callbacks.emplace_back(key, saved); });
    ASSERT_TRUE(persistency->controlledSaveBinaryData({9}, "block"));

    ara::per::testing::failNextSave();  // the full storage refuses the one sync of the save
    EXPECT_FALSE(persistency->controlledSaveBinaryData({1, 2, 3}, "block"));
    EXPECT_TRUE(logged({"controlledSaveBinaryData failed", ": the stored block of key block is kept as it was"}));
    EXPECT_EQ(records(ara::log::LogLevel::kError).size(), 1u);
    EXPECT_EQ(persistency->controlledReadBinaryData("block"), (Persistency::Bytes{9}));
    // A later write of another key syncs the old block again, not the refused one or none.
    EXPECT_TRUE(persistency->set<bool>("flag", true));
    persistency.reset();
    Persistency again(kStorage, logger);
    EXPECT_EQ(again.controlledReadBinaryData("block"), (Persistency::Bytes{9}));
    EXPECT_EQ(callbacks, (std::vector<std::pair<std::string, bool>>{{"block", true}, {"block", false}}));
}

TEST_F(PersistencyTest, AFailedFirstSaveLeavesNoKeyAndARefusedOneCallsNothing)
{
    std::vector<std::pair<std::string, bool>> callbacks;
    persistency->setSaveCallback([&](const std::string& key, bool saved) { callbacks.emplace_back(key, saved); });
    ara::per::testing::failNextSave();
    EXPECT_FALSE(persistency->controlledSaveBinaryData({1, 2, 3}, "block"));
    EXPECT_TRUE(persistency->getAllKeys().empty());
    EXPECT_EQ(callbacks, (std::vector<std::pair<std::string, bool>>{{"block", false}}));

    persistency->setStoringAllowed(false);
    EXPECT_FALSE(persistency->controlledSaveBinaryData({1}, "block"));
    EXPECT_EQ(callbacks.size(), 1u);  // a refused save calls nothing
}

TEST_F(PersistencyTest, TheCallbackMayChangeThePermissionAndItself)
{
    int calls = 0;
    persistency->setSaveCallback([&](const std::string&, bool) {
        ++calls;
        persistency->setStoringAllowed(false);
        persistency->setSaveCallback({});
    });
    EXPECT_TRUE(persistency->controlledSaveBinaryData({1}, "rnfPayload"));
    EXPECT_FALSE(persistency->isStoringAllowed());
    persistency->setStoringAllowed(true);
    EXPECT_TRUE(persistency->controlledSaveBinaryData({1}, "rnfPayload"));
    EXPECT_EQ(calls, 1);
}

TEST_F(PersistencyTest, WithoutAStorageNothingIsReadOrWritten)
{
    persistency.reset();
    {
        // A damaged start-value file is not moved aside: no storage opens.
        std::ofstream damaged(folder.path() + "/initdata-Key_Value_Port.json");
        damaged << "{ not a storage";
    }
    log.clear();
    Persistency without(kStorage, logger);
    const auto warnings = records(ara::log::LogLevel::kWarn);
    ASSERT_EQ(warnings.size(), 1U);
    const std::string& text = warnings[0].text;
    EXPECT_EQ(text.rfind(Persistency::KVSGateway::kDamagedFileText, 0), 0U) << text;
    EXPECT_NE(text.find("/initdata-Key_Value_Port.json: "), std::string::npos) << text;
    EXPECT_NE(text.find(Persistency::KVSGateway::kNoStorageText), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - std::strlen(Persistency::KVSGateway::kUnusableStorageText)),
              Persistency::KVSGateway::kUnusableStorageText);
    EXPECT_FALSE(without.getGateway().isStorageUsable());
    EXPECT_FALSE(without.set<bool>("flag", true));
    EXPECT_FALSE(without.get<bool>("flag"));
    EXPECT_FALSE(without.controlledSaveBinaryData({1}, "block"));
    EXPECT_FALSE(without.controlledReadBinaryData("block"));
    EXPECT_TRUE(logged({"controlledReadBinaryData no data size "}));
}

TEST_F(PersistencyTest, ADamagedFileIsNamedOnceWithWhereItWentAndANewStorageTakesTheWrites)
{
    persistency.reset();
    const std::string file = folder.path() + "/" + kStorage + ".json";
    { std::ofstream(file) << "{\"formatVersion\": 1, \"values\": {\"zavEnabled\": "; }
    log.clear();
    Persistency fresh(kStorage, logger);
    const auto warnings = records(ara::log::LogLevel::kWarn);
    ASSERT_EQ(warnings.size(), 1U) << warnings.size();
    const std::string& text = warnings[0].text;
    EXPECT_EQ(text.rfind(std::string(Persistency::KVSGateway::kDamagedFileText) + file + ": ", 0), 0U) << text;
    const std::string ending = Persistency::KVSGateway::kNewStorageText;
    ASSERT_GT(text.size(), ending.size());
    EXPECT_EQ(text.substr(text.size() - ending.size()), ending);
    const std::size_t at = text.find("; kept as " + file + ".damaged-");
    ASSERT_NE(at, std::string::npos) << text;
    const std::string target = text.substr(at + 10, text.size() - ending.size() - at - 10);
    EXPECT_TRUE(std::filesystem::exists(target)) << target;

    EXPECT_TRUE(fresh.getGateway().isStorageUsable());
    EXPECT_FALSE(fresh.get<bool>("zavEnabled"));
    EXPECT_TRUE(fresh.set<bool>("zavEnabled", true));
    EXPECT_TRUE(fresh.controlledSaveBinaryData({1, 2}, "block"));
}

TEST_F(PersistencyTest, AMissingLocationIsTriedOnceMore)
{
    persistency.reset();
    ara::per::testing::failNextOpens(1);
    log.clear();
    Persistency second(kStorage, logger);
    EXPECT_TRUE(logged({Persistency::KVSGateway::kLocationNotFoundText}));
    EXPECT_TRUE(second.getGateway().isStorageUsable());
    ara::per::testing::failNextOpens(2);
    EXPECT_THROW(Persistency(kStorage, logger), ara::per::ExceptionStorageLocationNotFound);
}

}  // namespace persistency_test
