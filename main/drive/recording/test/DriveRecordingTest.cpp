/*
 * Checks that recordings survive writing and reading, and that damaged input, misordered records
 * and oversized files are refused. The damage tests write good bytes, change some at fixed offsets
 * and read the result, where reseal() makes the trailer match again so that the reader gets past
 * the checksum to the check under test. The offsets rest on the layout: the version ends at byte
 * 9, the count at byte 13, and the first record starts at byte 14.
 */
#include "drive/recording/DriveRecording.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pos::drive {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<DriveRecord> sample()
{
    // Two records share the time 100 because equal offsets are allowed and only a decrease is
    // refused. The empty payload, the status with its top bit set and a time above 65535 cover
    // values that a narrower or signed field would lose.
    return {
        {0, RecordService::Lvm2, 5, 0, Bytes(40, 0xAB)},
        {100, RecordService::Gnss, 1, 0, Bytes{1, 2, 3}},
        {100, RecordService::Odometry, 5, 0x80000001u, Bytes{}},
        {70000, RecordService::DiagnosticDataDistribution, 2, 0, Bytes{9}},
    };
}

// Recomputes the trailer after a test changed the body.
void reseal(Bytes& bytes)
{
    // The checksum covers everything but the last four bytes, so `bytes` must hold at least four.
    const std::uint32_t crc = crc32(bytes.data(), bytes.size() - 4);
    for (int i = 0; i < 4; ++i) {
        // Most significant byte first: the shifts are 24, 16, 8 and 0, so 0xCBF43926 is stored as
        // CB F4 39 26.
        bytes[bytes.size() - 4 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    }
}

TEST(DriveRecording, RoundTripsRecordsWithTheirFields)
{
    const auto records = sample();
    const Bytes bytes = writeRecording(records);
    EXPECT_EQ(readRecording(bytes), records);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "POSDRIVE");
    EXPECT_EQ(readRecording(writeRecording({})).size(), 0u);
}

// The camera's services, numbered after the four of the first recordings; a number beyond them is
// refused.
TEST(DriveRecording, CarriesTheCamerasServicesAndRefusesTheNextNumber)
{
    const std::vector<DriveRecord> camera{
        {0, RecordService::VisualOdometry, 1, 0, Bytes{4, 5}},
        {100, RecordService::LaneMarkings, 0, 0, Bytes{6}},
    };
    Bytes bytes = writeRecording(camera);
    EXPECT_EQ(readRecording(bytes), camera);
    // The first record starts at byte 14 with a four-byte time, so byte 18 is its service; 6 + 1 =
    // 7 is the first number not in use.
    bytes[14 + 4] = static_cast<std::uint8_t>(RecordService::LaneMarkings) + 1;
    reseal(bytes);
    EXPECT_THROW(readRecording(bytes), RecordingError);
}

TEST(DriveRecording, KnownCrc32)
{
    const std::string text = "123456789";
    EXPECT_EQ(crc32(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0xCBF43926u);
}

TEST(DriveRecording, RefusesDamagedFiles)
{
    const Bytes good = writeRecording(sample());
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        const char* error;
    };
    // The magic case is not resealed, so a wrong magic has to be reported ahead of the CRC
    // mismatch it also causes. Record numbers in the texts count from 0: with four records and a
    // count of 5, the missing one is record 4. The time case writes 0x03E8, which puts the first
    // record at 1000 ms and makes the next one, at 100 ms, go back.
    const std::vector<Case> cases{
        {"short", [](Bytes& b) { b.resize(10); }, "too short"},
        {"magic", [](Bytes& b) { b[0] = 'X'; }, "magic"},
        {"version", [](Bytes& b) { b[9] = 2; reseal(b); }, "version 2"},
        {"flipped payload bit", [](Bytes& b) { b[30] ^= 0x10; }, "CRC-32"},
        {"truncated", [](Bytes& b) { b.erase(b.end() - 6, b.end() - 4); reseal(b); }, "record 3: "},
        {"count too big", [](Bytes& b) { b[13] = 5; reseal(b); }, "record 4"},
        {"huge count", [](Bytes& b) { b[10] = 0xFF; reseal(b); }, "record count"},
        {"trailing bytes", [](Bytes& b) { b.insert(b.end() - 4, 0); reseal(b); }, "after the last record"},
        {"unknown service", [](Bytes& b) { b[14 + 4] = 9; reseal(b); }, "unknown service 9"},
        {"time goes back", [](Bytes& b) { b[16] = 0x03; b[17] = 0xE8; reseal(b); },
         "goes back"},
    };
    for (const Case& c : cases) {
        Bytes bytes = good;
        c.damage(bytes);
        try {
            readRecording(bytes);
            ADD_FAILURE() << c.name << " was read";
        } catch (const RecordingError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST(DriveRecording, WriterRefusesRecordsOutOfOrder)
{
    auto records = sample();
    // Record 2 stays at 100 ms, so moving record 1 to 200 ms breaks the order.
    records[1].timeOffsetMs = 200;
    EXPECT_THROW(writeRecording(records), RecordingError);
    records = sample();
    records[0].field = 256;
    EXPECT_THROW(writeRecording(records), RecordingError);
    records = sample();
    records[0].payload.resize(kMaxRecordPayload + 1);
    EXPECT_THROW(writeRecording(records), RecordingError);
    // 65535 bytes is the longest payload and must round-trip; one byte more was refused just
    // above.
    records[0].payload.resize(kMaxRecordPayload);
    EXPECT_EQ(readRecording(writeRecording(records)), records);
}

TEST(DriveRecording, FilesRoundTripAndAMissingFileIsAnError)
{
    const std::string path =
        testing::TempDir() + "drive-recording-test-" + std::to_string(::getpid()) + ".rec";
    const Bytes bytes = writeRecording(sample());
    writeFileBytes(path, bytes);
    EXPECT_EQ(readFileBytes(path), bytes);
    std::remove(path.c_str());
    EXPECT_THROW(readFileBytes(path), RecordingError);
}

// A file beyond the bound of its kind, or a device that never ends, is refused naming the file.
TEST(DriveRecording, AFileBeyondItsBoundIsRefusedNamingIt)
{
    const std::string path =
        testing::TempDir() + "drive-recording-bound-" + std::to_string(::getpid()) + ".rec";
    const Bytes bytes = writeRecording(sample());
    writeFileBytes(path, bytes);
    EXPECT_EQ(readFileBytes(path, bytes.size()), bytes);
    // The exact size passed above, so one byte less must fail. /dev/zero has no end, so only the
    // limit can stop that read.
    const std::pair<std::string, std::size_t> cases[] = {{path, bytes.size() - 1}, {"/dev/zero", 4096}};
    for (const auto& [file, limit] : cases) {
        try {
            readFileBytes(file, limit);
            ADD_FAILURE() << file << " read";
        } catch (const RecordingError& e) {
            EXPECT_EQ(std::string(e.what()), file + ": larger than " + std::to_string(limit) + " bytes");
        }
    }
    std::remove(path.c_str());
}

}  // namespace
}  // namespace pos::drive
