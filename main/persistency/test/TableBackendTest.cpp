#include "persistency/Persistency.h"
#include "persistency/testsupport/TempStorageFolder.h"

#include "ara/log/capture.h"
#include "ara/log/logging.h"
#include "ara/per/exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace table_backend_test {

using Table = Persistency::Table;
using Bytes = std::vector<std::uint8_t>;
using ara::per::KvsType;

class TableBackendTest : public ::testing::Test {
protected:
    ara::log::testing::CaptureSink log;
    ara::log::Logger& logger = ara::log::CreateLogger("DBAC", "Persistency access");
    std::size_t binaryBytes = 0;
    Table table{{"flag", true},
                {"small", std::uint8_t{200}},
                {"medium", std::uint16_t{60000}},
                {"wide", std::uint32_t{70000}},
                {"count", std::uint64_t{1} << 40},
                {"ratio", 0.25},
                {"name", std::string("Gauss-Newton")},
                {"block", Bytes{1, 2, 3}}};
    Persistency::KVSGateway gateway{table, logger, [this] { return binaryBytes; }};
};

// Each kind of the table comes out as the value of its type code.
TEST_F(TableBackendTest, EveryKindIsReadWithItsTypeCode)
{
    struct Case {
        const char* key;
        KvsType::Type type;
        std::function<bool(const KvsType&)> holds;
    };
    const Case cases[] = {
        {"flag", KvsType::kBoolean, [](const KvsType& v) { return v.GetBool(); }},
        {"small", KvsType::kUInt8, [](const KvsType& v) { return v.GetUInt() == 200; }},
        {"medium", KvsType::kUInt16, [](const KvsType& v) { return v.GetUInt() == 60000; }},
        {"wide", KvsType::kUInt32, [](const KvsType& v) { return v.GetUInt() == 70000; }},
        {"count", KvsType::kUInt64, [](const KvsType& v) { return v.GetUInt64() == std::uint64_t{1} << 40; }},
        {"ratio", KvsType::kDouble, [](const KvsType& v) { return v.GetDouble() == 0.25; }},
        {"name", KvsType::kString, [](const KvsType& v) { return v.GetString() == "Gauss-Newton"; }},
        {"block", KvsType::kBinary,
         [](const KvsType& v) {
             Bytes bytes(3);
             v.GetBinary(bytes.data(), bytes.size());
             return bytes == Bytes{1, 2, 3};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const KvsType value = gateway.getValue(c.key);
        ASSERT_EQ(value.GetStatus(), KvsType::kSuccess);
        EXPECT_EQ(value.GetType(), c.type);
        EXPECT_TRUE(c.holds(value));
    }
    EXPECT_NE(gateway.getValue("absent").GetStatus(), KvsType::kSuccess);
}

// Writes update the entries the table holds, each taking the kind of the value written.
TEST_F(TableBackendTest, WritesTakeTheKindOfTheValueAndNeverAddAKey)
{
    struct Case {
        const char* name;
        const char* key;
        KvsType value;
        std::size_t binaryBytes;
        persistency_table::Value expected;
    };
    const Case cases[] = {
        {"double over uint8", "small", KvsType(1.5), 0, 1.5},
        {"uint8 over double", "ratio", KvsType(std::uint8_t{7}), 0, std::uint8_t{7}},
        {"uint16", "medium", KvsType(std::uint16_t{9}), 0, std::uint16_t{9}},
        {"uint32 over text", "name", KvsType(std::uint32_t{70001}), 0, std::uint32_t{70001}},
        {"uint64", "count", KvsType(std::uint64_t{5}), 0, std::uint64_t{5}},
        {"text over bool", "flag", KvsType("on"), 0, std::string("on")},
        {"bool over binary", "block", KvsType(false), 0, false},
        {"binary of the provider's size", "wide", KvsType(Bytes{4, 5, 6}.data(), 3), 2, Bytes{4, 5}},
        {"binary at the default size", "count", KvsType(Bytes{4}.data(), 1), 0, Bytes{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        binaryBytes = c.binaryBytes;
        gateway.setValue(c.key, c.value);
        EXPECT_EQ(table.at(c.key), c.expected);
    }
    EXPECT_EQ(table.size(), 8u);

    try {
        gateway.setValue("absent", KvsType(true));
        ADD_FAILURE() << "a key the table lacks was written";
    } catch (const ara::per::ExceptionLogicError& e) {
        EXPECT_STREQ(e.what(), "No such entry");
    }
    try {
        gateway.setValue("flag", KvsType());
        ADD_FAILURE() << "a value of no kind was written";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Not supported KVS type");
    }
    binaryBytes = 4;  // more than the value holds
    EXPECT_THROW(gateway.setValue("block", KvsType(Bytes{1}.data(), 1)), ara::per::ExceptionLogicError);
    EXPECT_FALSE(table.count("absent"));
}

TEST_F(TableBackendTest, KeysRemovalAndValidity)
{
    EXPECT_TRUE(gateway.hasKey("flag"));
    EXPECT_FALSE(gateway.hasKey("absent"));
    table.emplace("Zulu", true);  // byte order: capitals first
    EXPECT_EQ(gateway.getAllKeys(),
              (std::vector<std::string>{"Zulu", "block", "count", "flag", "medium", "name", "ratio", "small", "wide"}));
    gateway.removeKey("Zulu");
    gateway.removeKey("absent");
    EXPECT_FALSE(gateway.hasKey("Zulu"));
    EXPECT_EQ(table.size(), 8u);
    gateway.flush();
    gateway.syncToStorage();
    EXPECT_FALSE(gateway.isStorageUsable());
    EXPECT_TRUE(gateway.isValid());

    persistency_testing::TempStorageFolder folder;
    const Persistency::KVSGateway storage("POS_Key_Value_Port", logger);
    EXPECT_TRUE(storage.isValid());
    EXPECT_FALSE(storage.hasKey("flag"));
}

// The typed reads and writes and the controlled blocks work over the table as over the storage.
TEST_F(TableBackendTest, PersistencyOverTheTable)
{
    Table keys{{"interval", std::uint32_t{0}},
               {"lastCoordinates", Bytes{}},
               {"lastCoordinatesbeforeRW", std::uint64_t{0}},
               {"lastCoordinatesafterRW", std::uint64_t{0}}};
    std::size_t blockBytes = 0;
    Persistency persistency(keys, logger, [&] { return blockBytes; });
    EXPECT_TRUE(persistency.set<std::uint32_t>("interval", 1000));
    EXPECT_EQ(persistency.get<std::uint32_t>("interval"), 1000u);
    EXPECT_FALSE(persistency.set<bool>("unknown", true));  // "No such entry", logged as a store failure

    const Bytes position(24, 7);
    blockBytes = position.size();
    EXPECT_TRUE(persistency.controlledSaveBinaryData(position, "lastCoordinates"));
    EXPECT_EQ(persistency.controlledReadBinaryData("lastCoordinates"), position);
    EXPECT_FALSE(persistency.controlledSaveBinaryData({1}, "rnfPayload"));  // no such keys
    EXPECT_FALSE(keys.count("rnfPayload"));
}

}  // namespace table_backend_test
