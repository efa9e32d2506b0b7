/*
 * Checks how reading reacts to damage at two levels. A storage file that is unusable as a whole
 * makes opening throw and is set aside under a new name, while damaged initial data stays in
 * place; a single unusable entry is dropped with a warning. Tables of seeds and expected message
 * parts drive the tests that open a KeyValueStorage in a temporary folder. The last test passes
 * text straight to readStorageText, with and without a list for refused entries.
 */
#include "storage_folder.h"

#include "ara/log/capture.h"
#include "ara/per/detail/file_format.h"
#include "ara/per/exceptions.h"
#include "ara/per/key_value_storage.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using ara::per::ExceptionStorageLocationNotFound;
using ara::per::KeyValueStorage;
using ara::per::KvsType;
using ara::per::test::seedText;

namespace {

using ara::per::test::kName;
using ara::per::test::kFile;
const std::string kDamagedPrefix = kFile + ".damaged-";

// The seed is a file name for seedText. Both other texts are searched for in the message, so the
// right fault reported at the wrong place fails too.
struct Damage {
    const char* seed;
    const char* where;  // the key or byte position the message names
    const char* fault;
};

// Files that are not storage files as a whole.
const Damage kDamages[] = {
    {"damaged-not-json.json", "byte 1", "not valid JSON"},
    {"damaged-cut-short.json", "byte 61", "not valid JSON"},
};

// Files with one entry that cannot be taken.
const Damage kEntryDamages[] = {
    {"damaged-unknown-type.json", "key \"gocVerbosity\"", "unknown type \"int8\""},
    {"damaged-out-of-range.json", "key \"gocVerbosity\"", "value 256 outside the range of uint8"},
    {"damaged-odd-hex.json", "key \"lastCoordinates\"", "odd number of hex digits"},
    {"damaged-missing-value.json", "key \"zavEnabled\"", "no value"},
};

/// A case's name: its seed's name without the extension, other characters than letters and
/// digits as '_'.
std::string seedName(const ::testing::TestParamInfo<Damage>& info)
{
    std::string name;
    for (const char* c = info.param.seed; *c != '\0' && *c != '.'; ++c) {
        // GoogleTest wants letters, digits and underscores in these names: "damaged-not-json.json"
        // becomes damaged_not_json. The cast is needed because isalnum is undefined for negative
        // values, which a plain char can have.
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name;
}

class DamagedFile : public ara::per::test::StorageFolderTest, public ::testing::WithParamInterface<Damage> {
protected:
    // Opens the storage, expecting the failure of a damaged file; returns its text.
    std::string openFails(const std::string& fileName)
    {
        try {
            KeyValueStorage kvs(kName);
        } catch (const ExceptionStorageLocationNotFound& e) {
            ADD_FAILURE() << "storage location not found: " << e.what();
        } catch (const std::exception& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find(path(fileName)), std::string::npos) << text;
            EXPECT_NE(text.find(GetParam().where), std::string::npos) << text;
            EXPECT_NE(text.find(GetParam().fault), std::string::npos) << text;
            return text;
        }
        ADD_FAILURE() << "opened";
        return {};
    }

    std::vector<std::string> damagedCopies() const
    {
        std::vector<std::string> copies;
        for (const auto& f : files()) {
            // With position 0, rfind can match only at the start, which makes this a prefix test.
            if (f.rfind(kDamagedPrefix, 0) == 0) {
                copies.push_back(f);
            }
        }
        return copies;
    }
};

// The first open has to move the damaged file aside byte for byte and name the copy in its
// message. With the file gone from its old place, the second open falls back to the initial data,
// whose single key odometryEnabled shows where the values came from.
TEST_P(DamagedFile, IsKeptAsideAndTheNextOpenStartsFromTheInitialData)
{
    const std::string damaged = seedText(GetParam().seed);
    writeFile(kFile, damaged);
    writeFile(ara::per::kInitialDataFileName, seedText("bool.json"));
    const std::string message = openFails(kFile);
    const auto copies = damagedCopies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_NE(message.find(path(copies[0])), std::string::npos) << message;
    EXPECT_EQ(readFile(copies[0]), damaged);
    EXPECT_FALSE(exists(kFile));

    KeyValueStorage kvs(kName);
    EXPECT_EQ(kvs.GetAllKeys(), std::vector<std::string>{"odometryEnabled"});
}

// The same text is damaged twice, so equal content must not end in one shared copy. No initial
// data is written here, which is why the storage opened at the end is empty.
TEST_P(DamagedFile, SecondDamagedFileNeverOverwritesTheFirst)
{
    const std::string damaged = seedText(GetParam().seed);
    writeFile(kFile, damaged);
    openFails(kFile);
    writeFile(kFile, damaged);
    openFails(kFile);
    const auto copies = damagedCopies();
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(readFile(copies[0]), damaged);
    EXPECT_EQ(readFile(copies[1]), damaged);
    KeyValueStorage kvs(kName);
    EXPECT_TRUE(kvs.GetAllKeys().empty());
}

// Two opens in a row show that the first failure neither moved nor changed the file: the second
// meets the same damage, and the folder still holds that one file.
TEST_P(DamagedFile, DamagedInitialDataFailsAlikeButStaysWhereItIs)
{
    const std::string damaged = seedText(GetParam().seed);
    writeFile(ara::per::kInitialDataFileName, damaged);
    openFails(ara::per::kInitialDataFileName);
    openFails(ara::per::kInitialDataFileName);
    EXPECT_EQ(files(), std::vector<std::string>{ara::per::kInitialDataFileName});
    EXPECT_EQ(readFile(ara::per::kInitialDataFileName), damaged);
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedFile, ::testing::ValuesIn(kDamages),
                         seedName);

class DamagedEntry : public ara::per::test::StorageFolderTest, public ::testing::WithParamInterface<Damage> {};

// One bad entry costs that entry only: the storage opens with the others, the file stays where
// it is, and a warning names the file, the key and the fault.
TEST_P(DamagedEntry, IsRefusedWithAWarningAndTheOtherValuesAreKept)
{
    // Each seed is tried as the storage file and then as initial data; the removal at the end of a
    // round leaves the next one only its own file.
    for (const std::string& file : {kFile, std::string(ara::per::kInitialDataFileName)}) {
        SCOPED_TRACE(file);
        std::string text = seedText(GetParam().seed);
        const std::string values = "\"values\": {";
        // The good entry goes in right after the opening brace of the values, its trailing comma
        // joining it to the seed's own content. It is the one key that must survive.
        text.insert(text.find(values) + values.size(), "\"odometryEnabled\": {\"type\": \"bool\", \"value\": true},");
        writeFile(file, text);
        ara::log::testing::CaptureSink log;
        {
            // The inner scope ends the storage's life before the files are compared, so a change
            // made on closing would show as well.
            KeyValueStorage kvs(kName);
            EXPECT_EQ(kvs.GetAllKeys(), std::vector<std::string>{"odometryEnabled"});
            EXPECT_TRUE(kvs.GetValue("odometryEnabled").GetBool());
        }
        EXPECT_EQ(files(), std::vector<std::string>{file});
        EXPECT_EQ(readFile(file), text);
        std::vector<std::string> warnings;
        for (const auto& record : log.records()) {
            if (record.level == ara::log::LogLevel::kWarn) {
                warnings.push_back(record.text);
            }
        }
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].rfind("Stored value refused, the setting keeps its default: " + path(file), 0), 0u)
            << warnings[0];
        EXPECT_NE(warnings[0].find(GetParam().where), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find(GetParam().fault), std::string::npos) << warnings[0];
        std::filesystem::remove(path(file));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedEntry, ::testing::ValuesIn(kEntryDamages),
                         seedName);

// Faults beyond the table, from the reader's checks, each on a whole file text.
struct Fault {
    const char* values;  // the text inside "values"
    const char* fault;
};

// Each row spoils the entry "a" alone. Some numbers sit just past a limit: 18446744073709551616 is
// 2^64, one more than a uint64 holds, and -1 is one below the smallest uint16.
const Fault kFaults[] = {
    {"\"a\": {\"type\": \"uint64\", \"value\": 18446744073709551616}", "outside the range of uint64"},
    {"\"a\": {\"type\": \"uint16\", \"value\": -1}", "outside the range of uint16"},
    {"\"a\": {\"type\": \"uint32\", \"value\": 1.5}", "outside the range of uint32"},
    {"\"a\": {\"type\": \"uint8\", \"value\": \"1\"}", "not a number"},
    {"\"a\": {\"type\": \"bool\", \"value\": 1}", "not true or false"},
    {"\"a\": {\"type\": \"double\", \"value\": \"NaN\"}", "not a number, \"nan\""},
    {"\"a\": {\"type\": \"string\", \"value\": 1}", "not a string"},
    {"\"a\": {\"type\": \"binary\", \"value\": \"0g\"}", "not a hex digit at position 1"},
    {"\"a\": {\"value\": 1}", "no type"},
    {"\"a\": {\"type\": \"bool\", \"value\": true, \"note\": 1}", "unexpected member \"note\""},
    {"\"a\": true", "not an object"},
};

TEST(DamagedFileText, EachFaultIsNamed)
{
    for (const auto& f : kFaults) {
        const std::string text = std::string("{\"formatVersion\": 1, \"values\": {") + f.values + "}}";
        try {
            // Without the third argument a bad entry makes the whole read throw, with the given
            // file name and the key at the start of the message.
            ara::per::detail::readStorageText(text, "f.json");
            ADD_FAILURE() << text;
        } catch (const ara::per::ExceptionDamagedFile& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind("f.json: key \"a\": ", 0), 0u) << what;
            EXPECT_NE(what.find(f.fault), std::string::npos) << what;
        }
        std::vector<std::string> refused;
        const std::string kept = std::string("{\"formatVersion\": 1, \"values\": {") + f.values +
                                 ", \"b\": {\"type\": \"uint8\", \"value\": 3}}}";
        // With the list the read goes on: "a" ends up as one text in refused, and "b", which
        // follows it, is still returned.
        const auto values = ara::per::detail::readStorageText(kept, "f.json", &refused);
        ASSERT_EQ(values.size(), 1u) << kept;
        EXPECT_EQ(values.count("b"), 1u);
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_NE(refused[0].find(f.fault), std::string::npos) << refused[0];
    }
    // Faults outside a single entry throw with a message that names no key: the fault follows
    // "f.json: " directly. The number 1e400 is beyond the range of a double and is expected as
    // invalid JSON, not as an unsupported version.
    for (const auto& [text, fault] : std::vector<std::pair<std::string, std::string>>{
             {"[]", "not a JSON object"},
             {"{\"values\": {}}", "no format version"},
             {"{\"formatVersion\": 2, \"values\": {}}", "unsupported format version 2"},
             {"{\"formatVersion\": 1}", "no object of values"},
             {"{\"formatVersion\": 1, \"values\": {}, \"x\": 0}", "unexpected member \"x\""},
             {"", "byte 1: not valid JSON"},
             {"{\"formatVersion\": 1e400, \"values\": {}}", "not valid JSON"},
         }) {
        try {
            ara::per::detail::readStorageText(text, "f.json");
            ADD_FAILURE() << text;
        } catch (const ara::per::ExceptionDamagedFile& e) {
            EXPECT_EQ(std::string(e.what()).rfind("f.json: " + fault, 0), 0u) << e.what();
        }
    }
}

}  // namespace
