/*
 * Exercises KeyValueStorage against real files in a folder that is new for each test. Many tests
 * set values, save them with SyncToStorage, let the storage object go out of scope and open the
 * same name again. The scope matters: objects open at the same time share their values in memory,
 * so a second one would prove nothing about the file. Other tests plant a file or redirect the
 * folder variable before they open the storage. FailedSave starts from one saved value with a
 * newer one still unsaved, so that its tests can compare the file with its old text after a save
 * that failed.
 */
#include "storage_folder.h"

#include "ara/log/capture.h"
#include "ara/per/detail/file_ops.h"
#include "ara/per/exceptions.h"
#include "ara/per/key_value_storage.h"
#include "ara/per/testing.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

using ara::per::ExceptionDamagedFile;
using ara::per::ExceptionLogicError;
using ara::per::ExceptionPhysicalStorageError;
using ara::per::ExceptionStorageLocationNotFound;
using ara::per::KeyValueStorage;
using ara::per::KvsType;
using ara::per::test::sameValue;
using ara::per::test::seedText;

namespace {

using Storage = ara::per::test::StorageFolderTest;

using ara::per::test::kName;
using ara::per::test::kFile;
const std::string kTmpFile = kFile + ".tmp";

// Compares doubles by their bytes, because == takes -0.0 and 0.0 as equal and would miss a lost
// sign.
std::uint64_t bitsOf(double v)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof v);
    return bits;
}

// Each byte equals its index, from 0 to 255, so zero bytes and bytes that are not valid text are
// both covered.
std::vector<std::uint8_t> everyByte()
{
    std::vector<std::uint8_t> bytes(256);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i);
    }
    return bytes;
}

// One value of each kind, at the edges where a text form loses bits most easily.
struct Stored {
    std::string key;
    KvsType value;
    // Stated apart from the value, so that the reopened type is checked against a written
    // expectation and not against whatever the KvsType constructor chose.
    KvsType::Type type;
};

// 9007199254740993 is 2^53 + 1, the first whole number that a double cannot hold: read by way of a
// double it would come back as 9007199254740992. JSON has no number for nan and the infinities,
// and the text and the last key hold characters that need escapes or more than one byte. The empty
// binary passes a valid pointer with length 0.
std::vector<Stored> valuesOfEveryKind()
{
    const auto bytes = everyByte();
    return {
        {"bool", KvsType(true), KvsType::kBoolean},
        {"uint8", KvsType(std::uint8_t{255}), KvsType::kUInt8},
        {"uint16", KvsType(std::uint16_t{1}), KvsType::kUInt16},
        {"uint32", KvsType(std::uint32_t{4294967295u}), KvsType::kUInt32},
        {"uint64", KvsType(std::uint64_t{18446744073709551615u}), KvsType::kUInt64},
        {"uint64 above double precision", KvsType(std::uint64_t{9007199254740993u}), KvsType::kUInt64},
        {"double 0.1", KvsType(0.1), KvsType::kDouble},
        {"double pi", KvsType(3.141592653589793), KvsType::kDouble},
        {"double smallest", KvsType(std::numeric_limits<double>::denorm_min()), KvsType::kDouble},
        {"double largest", KvsType(std::numeric_limits<double>::max()), KvsType::kDouble},
        {"double 1e16", KvsType(1e16), KvsType::kDouble},
        {"double -0", KvsType(-0.0), KvsType::kDouble},
        {"double nan", KvsType(std::numeric_limits<double>::quiet_NaN()), KvsType::kDouble},
        {"double inf", KvsType(std::numeric_limits<double>::infinity()), KvsType::kDouble},
        {"double -inf", KvsType(-std::numeric_limits<double>::infinity()), KvsType::kDouble},
        {"text", KvsType("Gauss-Newton \"\\\" \xc3\xa9\n\t\x01"), KvsType::kString},
        {"text empty", KvsType(""), KvsType::kString},
        {"binary", KvsType(bytes.data(), bytes.size()), KvsType::kBinary},
        {"binary empty", KvsType(bytes.data(), 0), KvsType::kBinary},
        {"\xe2\x82\xac key with \"quotes\"", KvsType(std::uint8_t{0}), KvsType::kUInt8},
    };
}

TEST_F(Storage, EveryKindSurvivesAReopenWithItsTypeAndBytes)
{
    const auto values = valuesOfEveryKind();
    {
        // The scope closes the only open object, so the one after it has to load its values from
        // the file.
        KeyValueStorage kvs(kName);
        for (const auto& v : values) {
            kvs.SetValue(v.key, v.value);
        }
        kvs.SyncToStorage();
    }
    KeyValueStorage kvs(kName);
    // Stops the test here if a key was lost or two keys fell together.
    ASSERT_EQ(kvs.GetAllKeys().size(), values.size());
    for (const auto& v : values) {
        const KvsType got = kvs.GetValue(v.key);
        EXPECT_EQ(got.GetStatus(), 0) << v.key;
        EXPECT_EQ(got.GetType(), v.type) << v.key;
        EXPECT_TRUE(sameValue(got, v.value)) << v.key;
    }
    // Checked through the getter as well, since a plain comparison with 0.0 would pass without the
    // sign.
    EXPECT_EQ(bitsOf(kvs.GetValue("double -0").GetDouble()), bitsOf(-0.0));
    EXPECT_TRUE(std::isnan(kvs.GetValue("double nan").GetDouble()));
    std::vector<std::uint8_t> bytes(256);
    kvs.GetValue("binary").GetBinary(bytes.data(), bytes.size());
    EXPECT_EQ(bytes, everyByte());
    // Getters do not convert between widths: the stored 1 would fit 64 bits, yet asking a uint16
    // for a uint64 throws.
    EXPECT_THROW(kvs.GetValue("uint16").GetUInt64(), ExceptionLogicError);
    // 257 is one byte more than the value holds, and a request for too many bytes is refused, not
    // shortened.
    EXPECT_THROW(kvs.GetValue("binary").GetBinary(bytes.data(), 257), ExceptionLogicError);
}

TEST_F(Storage, FileIsSortedIndentedJsonThatChangesOnlyWhereValuesDid)
{
    KeyValueStorage kvs(kName);
    // The keys are set out of order, so the sorted text below cannot come from the order of
    // insertion.
    kvs.SetValue("zavEnabled", KvsType(true));
    kvs.SetValue("gocNumOptimizerIterations", KvsType(std::uint16_t{1}));
    // A whole double is written as 4.0, with its decimal part.
    kvs.SetValue("gocSigmaBoundaryForOutliers", KvsType(4.0));
    // Pointer and length make a binary value, written as two hex digits per byte: 01 and ab become
    // "01ab".
    kvs.SetValue("lastCoordinates", KvsType("\x01\xab", 2));
    // The sign of a NaN is dropped: the file holds "nan" for this one too.
    kvs.SetValue("nan", KvsType(-std::numeric_limits<double>::quiet_NaN()));
    kvs.SyncToStorage();
    EXPECT_EQ(readFile(kFile), "{\n"
                               "  \"formatVersion\": 1,\n"
                               "  \"values\": {\n"
                               "    \"gocNumOptimizerIterations\": {\"type\": \"uint16\", \"value\": 1},\n"
                               "    \"gocSigmaBoundaryForOutliers\": {\"type\": \"double\", \"value\": 4.0},\n"
                               "    \"lastCoordinates\": {\"type\": \"binary\", \"value\": \"01ab\"},\n"
                               "    \"nan\": {\"type\": \"double\", \"value\": \"nan\"},\n"
                               "    \"zavEnabled\": {\"type\": \"bool\", \"value\": true}\n"
                               "  }\n"
                               "}\n");
    // Only this line of the file may differ after the second save. 0.1 is written with 17
    // significant digits, which are enough to read the same double back.
    kvs.SetValue("gocSigmaBoundaryForOutliers", KvsType(0.1));
    kvs.SyncToStorage();
    EXPECT_EQ(readFile(kFile), "{\n"
                               "  \"formatVersion\": 1,\n"
                               "  \"values\": {\n"
                               "    \"gocNumOptimizerIterations\": {\"type\": \"uint16\", \"value\": 1},\n"
                               "    \"gocSigmaBoundaryForOutliers\": {\"type\": \"double\", \"value\": "
                               "0.10000000000000001},\n"
                               "    \"lastCoordinates\": {\"type\": \"binary\", \"value\": \"01ab\"},\n"
                               "    \"nan\": {\"type\": \"double\", \"value\": \"nan\"},\n"
                               "    \"zavEnabled\": {\"type\": \"bool\", \"value\": true}\n"
                               "  }\n"
                               "}\n");
    // With the last key gone the file stays, and its "values" shrinks to {} on one line.
    for (const auto& key : {"gocNumOptimizerIterations", "gocSigmaBoundaryForOutliers", "lastCoordinates", "nan",
                            "zavEnabled"}) {
        kvs.RemoveKey(key);
    }
    kvs.SyncToStorage();
    EXPECT_EQ(readFile(kFile), "{\n  \"formatVersion\": 1,\n  \"values\": {}\n}\n");
}

TEST_F(Storage, HandWrittenTuningFileIsRead)
{
    const std::string text = seedText("tuning.json");
    // The first pass has only the initial data file to read, the second adds the storage's own
    // file. The object ends with each pass, so the second pass opens anew.
    for (const auto& file : {std::string(ara::per::kInitialDataFileName), kFile}) {
        writeFile(file, text);
        KeyValueStorage kvs(kName);
        EXPECT_EQ(kvs.GetAllKeys().size(), 29u) << file;
        EXPECT_EQ(kvs.GetValue("gocNumberOfOptimizableVertices").GetType(), KvsType::kUInt64);
        EXPECT_EQ(kvs.GetValue("gocNumberOfOptimizableVertices").GetUInt64(), 120u);
        EXPECT_EQ(kvs.GetValue("gocGlobalPoseTimeAlignment").GetType(), KvsType::kUInt8);
        // GetUInt serves the kinds up to 32 bits, here a uint8, while a uint64 has its own getter.
        EXPECT_EQ(kvs.GetValue("gocGlobalPoseTimeAlignment").GetUInt(), 2u);
        EXPECT_EQ(kvs.GetValue("gocNumOptimizerIterations").GetType(), KvsType::kUInt16);
        EXPECT_EQ(kvs.GetValue("gocNumOptimizerIterations").GetUInt(), 5u);
        EXPECT_EQ(kvs.GetValue("gocOptimizationAlgorithm").GetString(), "Levenberg-Marquardt");
        EXPECT_EQ(kvs.GetValue("gocSigmaBoundaryForOutliers").GetDouble(), 3.5);
        EXPECT_EQ(kvs.GetValue("gocIntervalBetweenHiddenVerticesMS").GetType(), KvsType::kUInt32);
        EXPECT_EQ(kvs.GetValue("GNSSTimeOutValue_ms").GetUInt(), 10000u);
        EXPECT_TRUE(kvs.GetValue("zavEnabled").GetBool());
        EXPECT_FALSE(kvs.GetValue("sdkPositioningEnabled").GetBool());
    }
}

TEST_F(Storage, InitialDataGivesStartValuesUntilTheStorageHasItsOwnFile)
{
    const std::string initial = seedText("bool.json");
    writeFile(ara::per::kInitialDataFileName, initial);
    {
        // The storage has no file of its own yet, so the value comes from the initial data; the
        // save below creates that file.
        KeyValueStorage kvs(kName);
        EXPECT_TRUE(kvs.GetValue("odometryEnabled").GetBool());
        kvs.SetValue("odometryEnabled", KvsType(false));
        kvs.SyncToStorage();
    }
    KeyValueStorage kvs(kName);
    // The own file now wins over the initial data, which still says true and must stay byte for
    // byte as it was.
    EXPECT_FALSE(kvs.GetValue("odometryEnabled").GetBool());
    EXPECT_EQ(readFile(ara::per::kInitialDataFileName), initial);
}

TEST_F(Storage, ChangesStayInMemoryUntilSyncAndOpenObjectsShareThem)
{
    {
        KeyValueStorage first(kName);
        // Opened under the same name while the first is alive, so both work on one set of values
        // and see each other's changes without a save.
        KeyValueStorage second(kName);
        first.SetValue("a", KvsType(std::uint32_t{1}));
        EXPECT_EQ(second.GetValue("a").GetUInt(), 1u);
        second.SetValue("b", KvsType(true));
        second.RemoveKey("a");
        EXPECT_FALSE(first.HasKey("a"));
        EXPECT_TRUE(first.HasKey("b"));
        EXPECT_FALSE(exists(kFile));
        // Saves the shared set, so "b" reaches the file although it was set through the other
        // object.
        first.SyncToStorage();
        // Set after the save and never saved: closing the objects does not write, so this key must
        // be gone after the reopen.
        second.SetValue("unsaved", KvsType(true));
    }
    KeyValueStorage kvs(kName);
    EXPECT_EQ(kvs.GetAllKeys(), std::vector<std::string>{"b"});
    // An absent key does not throw; it gives a value whose status is not 0.
    EXPECT_NE(kvs.GetValue("unsaved").GetStatus(), 0);
    EXPECT_NE(kvs.GetValue("a").GetStatus(), 0);
    EXPECT_NO_THROW(kvs.RemoveKey("absent"));
}

TEST_F(Storage, StorageOpenedAfterAllAreGoneReadsTheFileAnew)
{
    {
        KeyValueStorage kvs(kName);
        kvs.SetValue("a", KvsType(std::uint8_t{1}));
        kvs.SyncToStorage();
    }
    // Replaces the file while no object is open. If the old values were still held in memory, "a"
    // would show up below in place of "gocVerbosity".
    writeFile(kFile, seedText("uint8.json"));
    KeyValueStorage kvs(kName);
    EXPECT_EQ(kvs.GetAllKeys(), std::vector<std::string>{"gocVerbosity"});
    // Another name is another storage: it starts empty although the first one is still open.
    KeyValueStorage other("Other_Port");
    EXPECT_TRUE(other.GetAllKeys().empty());
}

TEST_F(Storage, KeysAreSorted)
{
    KeyValueStorage kvs(kName);
    for (const auto& key : {"b", "a", "B", "ab", ""}) {
        kvs.SetValue(key, KvsType(true));
    }
    // The order is by byte value: the empty key first, "B" (0x42) before "a" (0x61), and "a"
    // before the longer "ab".
    EXPECT_EQ(kvs.GetAllKeys(), (std::vector<std::string>{"", "B", "a", "ab", "b"}));
}

TEST_F(Storage, ValuesThatCannotBeWrittenAreRefused)
{
    KeyValueStorage kvs(kName);
    // A value without a type has nothing to be written as.
    EXPECT_THROW(kvs.SetValue("empty", KvsType()), ExceptionLogicError);
    // The byte 0xff never occurs in UTF-8, and 0xc3 in the next key begins a two-byte character
    // that is cut off.
    EXPECT_THROW(kvs.SetValue("text", KvsType("\xff\xfe")), ExceptionLogicError);
    EXPECT_THROW(kvs.SetValue("\xc3", KvsType(true)), ExceptionLogicError);
    // The refusal comes at SetValue and stores nothing, so a bad value cannot spoil a later save.
    EXPECT_TRUE(kvs.GetAllKeys().empty());
}

TEST_F(Storage, TemporaryLeftByACrashIsRemovedAtOpen)
{
    writeFile(kFile, seedText("bool.json"));
    // A text cut off in the middle, beside a whole storage file: the whole file is read and the
    // cut one is deleted.
    writeFile(kTmpFile, "{\n  \"formatVer");
    KeyValueStorage kvs(kName);
    EXPECT_TRUE(kvs.GetValue("odometryEnabled").GetBool());
    EXPECT_EQ(files(), std::vector<std::string>{kFile});
}

TEST_F(Storage, MissingFolderIsMadePrivate)
{
    // Two levels are missing, and each one that gets made must be open to its owner only.
    const std::string nested = folder() + "/a/b";
    ::setenv(ara::per::kStorageFolderVariable, nested.c_str(), 1);
    KeyValueStorage kvs(kName);
    kvs.SetValue("x", KvsType(true));
    kvs.SyncToStorage();
    for (const auto& dir : {folder() + "/a", nested}) {
        struct stat st {};
        ASSERT_EQ(::stat(dir.c_str(), &st), 0) << dir;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
    }
    struct stat st {};
    ASSERT_EQ(::stat((nested + "/" + kFile).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A folder that was not there starts every value at its default: a warning names it, once.
TEST_F(Storage, MissingFolderIsNamedInAWarningWhenItIsMade)
{
    const std::string missing = folder() + "/new";
    ::setenv(ara::per::kStorageFolderVariable, missing.c_str(), 1);
    // Has to be alive before the storage is opened, to catch the warning of the first open.
    ara::log::testing::CaptureSink sink;
    { KeyValueStorage first(kName); }
    { KeyValueStorage again(kName); }
    // The whole list is compared, so a second warning from the second open, which finds the folder
    // in place, would fail the test.
    EXPECT_EQ(sink.texts("APER"),
              std::vector<std::string>{
                  "Storage folder not found, made it empty, every setting starts at its default: " + missing});
}

// A file larger than any the storage writes is not read into memory: it is kept aside as a
// damaged file is, and the storage starts anew.
TEST_F(Storage, FileLargerThanTheStorageWritesIsKeptAsideUnread)
{
    writeFile(kFile, seedText("bool.json"));
    // One byte over the limit. Growing the file this way adds length without writing the data.
    std::filesystem::resize_file(path(kFile), ara::per::detail::kStorageFileLimit + 1);  // sparse
    try {
        KeyValueStorage kvs(kName);
        ADD_FAILURE() << "opened";
    } catch (const ExceptionDamagedFile& e) {
        const std::string text = e.what();
        // rfind from position 0 tests for a prefix, which leaves the ending after ".damaged-"
        // open.
        EXPECT_EQ(text.rfind(path(kFile) + ": larger than 167772160 bytes; kept as " + path(kFile) + ".damaged-", 0),
                  0u)
            << text;
    }
    EXPECT_FALSE(exists(kFile));
    // The failed open has already moved the file away, so this one finds none and starts empty.
    KeyValueStorage kvs(kName);
    EXPECT_TRUE(kvs.GetAllKeys().empty());
}

TEST_F(Storage, FolderThatCannotBeMadeIsNotFound)
{
    writeFile("plain", "a file");
    // The first path exists but is a plain file; the second would need a folder below that file.
    // The message has to name the path in both cases.
    for (const auto& bad : {path("plain"), path("plain/sub")}) {
        ::setenv(ara::per::kStorageFolderVariable, bad.c_str(), 1);
        try {
            KeyValueStorage kvs(kName);
            ADD_FAILURE() << bad << " opened";
        } catch (const ExceptionStorageLocationNotFound& e) {
            EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
        }
    }
}

TEST_F(Storage, HookFailsTheNextOpens)
{
    // Each failed constructor uses up one of the two, so the third open succeeds.
    ara::per::testing::failNextOpens(2);
    EXPECT_THROW(KeyValueStorage{kName}, ExceptionStorageLocationNotFound);
    EXPECT_THROW(KeyValueStorage{kName}, ExceptionStorageLocationNotFound);
    EXPECT_NO_THROW(KeyValueStorage{kName});
}

// A save that fails keeps the old file whole and leaves no temporary behind; the values stay
// in memory for the next save.
class FailedSave : public Storage {
protected:
    void SetUp() override
    {
        // Comes first, as it makes the folder that the storage opens in.
        Storage::SetUp();
        m_kvs = std::make_unique<KeyValueStorage>(kName);
        m_kvs->SetValue("gocVerbosity", KvsType(std::uint8_t{1}));
        m_kvs->SyncToStorage();
        m_old = readFile(kFile);
        // Left unsaved: the file says 1 and memory says 2, so a save that went through by mistake
        // would change the text.
        m_kvs->SetValue("gocVerbosity", KvsType(std::uint8_t{2}));
    }
    void TearDown() override
    {
        // Closes the storage while its folder still exists; the base class removes the folder
        // next.
        m_kvs.reset();
        Storage::TearDown();
    }

    // The caller must have arranged for the next save to fail. The error has to name the storage
    // file and carry the system's text for the cause; after it the old file is unchanged and no
    // temporary is left.
    void expectFailureKeepsOldFile(const std::string& errorText)
    {
        try {
            m_kvs->SyncToStorage();
            ADD_FAILURE() << "save succeeded";
        } catch (const ExceptionPhysicalStorageError& e) {
            EXPECT_NE(std::string(e.what()).find(path(kFile)), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(errorText), std::string::npos) << e.what();
        }
        EXPECT_EQ(readFile(kFile), m_old);
        EXPECT_FALSE(exists(kTmpFile));
    }

    // Held by pointer because the storage can be opened only after SetUp has made the folder.
    std::unique_ptr<KeyValueStorage> m_kvs;
    std::string m_old;
};

TEST_F(FailedSave, HookFailsTheNextSave)
{
    ara::per::testing::failNextSave();
    expectFailureKeepsOldFile(std::strerror(EIO));
    // The hook covers one save only. This one writes the value 2 kept in memory, so the text
    // differs from the old one.
    m_kvs->SyncToStorage();
    EXPECT_NE(readFile(kFile), m_old);
}

TEST_F(FailedSave, ReadOnlyFolder)
{
    // Mode 0500 lets the owner list and enter the folder but not create, rename or delete files in
    // it.
    ASSERT_EQ(::chmod(folder().c_str(), 0500), 0);
    {
        // Root would pass the folder's mode and save all the same; the right comes back at the end
        // of the scope.
        const ara::per::test::WithoutAccessOverride asOrdinaryUser;
        expectFailureKeepsOldFile(std::strerror(EACCES));
    }
    // Makes the folder writable again, both for the save below and for its removal after the test.
    ASSERT_EQ(::chmod(folder().c_str(), 0700), 0);
    m_kvs->SyncToStorage();
    EXPECT_NE(readFile(kFile), m_old);
}

// A file larger than the storage reads back is not written: the old file stays.
TEST_F(FailedSave, TextLargerThanTheStorageReadsIsNotWritten)
{
    const std::string text(ara::per::detail::kStorageFileLimit + 1, ' ');
    try {
        // Calls the replacement step directly with a text one byte over the limit, without filling
        // a storage to that size.
        ara::per::detail::replaceFile(folder(), path(kFile), path(kTmpFile), text, false);
        ADD_FAILURE() << "written";
    } catch (const ExceptionPhysicalStorageError& e) {
        EXPECT_EQ(std::string(e.what()), path(kFile) + ": not written, larger than 167772160 bytes");
    }
    EXPECT_EQ(readFile(kFile), m_old);
    EXPECT_FALSE(exists(kTmpFile));
}

TEST_F(FailedSave, TemporaryThatCannotBeWritten)
{
    // A folder in the temporary's place cannot be opened for writing, which gives EISDIR. It is
    // made after the storage was opened, since opening clears a leftover temporary.
    std::filesystem::create_directory(path(kTmpFile));
    try {
        m_kvs->SyncToStorage();
        ADD_FAILURE() << "save succeeded";
    } catch (const ExceptionPhysicalStorageError& e) {
        EXPECT_NE(std::string(e.what()).find(std::strerror(EISDIR)), std::string::npos) << e.what();
    }
    EXPECT_EQ(readFile(kFile), m_old);
}

}  // namespace
