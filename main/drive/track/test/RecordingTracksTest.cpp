/*
 * Checks the tracks, the receiver clock and the count of undecodable records, first against the
 * bundled recording and then against small hand-made record lists. The bundled drive is compared
 * with the road network and the default drive plan, so a change to either needs a newly generated
 * recording. The hand-made lists mix readable, cut and foreign records to show which ones are
 * skipped.
 */
#include "drive/track/RecordingTracks.h"

#include "drive/generate/RecordingGenerator.h"

#include "vpdrive/roadnetwork.h"

#include "../../play/test/DriveTestSupport.h"

#include <gtest/gtest.h>

namespace pos::drive {
namespace {

constexpr const char* kBundled = POS_DRIVE_DATA_DIR "/drive.rec";

TEST(RecordingTracks, TheBundledDriveShowsTheNetworkAndTheGnssFixes)
{
    const auto records = readRecording(readFileBytes(kBundled));
    const DriveTracks tracks = tracksOfRecording(records);
    ASSERT_EQ(tracks.mapLinks.size(), vpdrive::RoadNetwork::links().size());
    const auto& first = vpdrive::RoadNetwork::links().front();
    const auto shape = vpdrive::RoadNetwork::shapeOf(first.id);
    ASSERT_EQ(tracks.mapLinks[0].size(), shape.size());
    // The network keeps its shape points in units of 1e-5 degree, longitude first.
    EXPECT_NEAR(tracks.mapLinks[0][0].lon, shape[0].first * 1e-5, 1e-7);
    EXPECT_NEAR(tracks.mapLinks[0][0].lat, shape[0].second * 1e-5, 1e-7);

    // 10 Hz without the 30-s outage and the truncated payload.
    const DrivePlan plan;
    // Both ends of the drive have a fix, hence the + 1; the last - 1 is the truncated payload. A
    // 170-s drive with a 30-s outage would give 1701 - 300 - 1 = 1400 fixes.
    const std::size_t fixes = plan.durationMs / 100 + 1 - (plan.outageEndMs - plan.outageStartMs) / 100 - 1;
    EXPECT_EQ(tracks.gnss.size(), fixes);
    EXPECT_TRUE(tracks.deadReckoned.empty());
}

TEST(RecordingTracks, TheReceiverClockStartsAtTheFirstTimedPositionLessItsOffset)
{
    EXPECT_EQ(gnssEpochUs(readRecording(readFileBytes(kBundled))), std::uint64_t{1'800'000'010} * 1000000u)
        << "the bundled receiver's time at drive time 0";
    std::vector<DriveRecord> records{
        {0, RecordService::Gnss, 1, 0, {0, 0, 0, 40, 1, 2}},  // unreadable: skipped
        drive_testing::gnssRecord(2500, 7, 48.0, 11.0),       // 1000 s + 2.5 s at 2.5 s
    };
    EXPECT_EQ(gnssEpochUs(records), std::uint64_t{1000} * 1000000u);
    // With the unreadable record alone there is no timed position left to take the clock from.
    EXPECT_FALSE(gnssEpochUs({records.front()}));
}

TEST(RecordingTracks, MalformedLayersAndPositionsAreLeftOut)
{
    std::vector<DriveRecord> records{
        {0, RecordService::Lvm2, 5, 0, {0, 0, 0, 9, 1}},
        {0, RecordService::Gnss, 1, 0, {0, 0, 0, 40, 1, 2}},
    };
    const DriveTracks tracks = tracksOfRecording(records);
    EXPECT_TRUE(tracks.mapLinks.empty());
    EXPECT_TRUE(tracks.gnss.empty());
}

TEST(RecordingTracks, TheGnssPositionsRecordsThatDoNotDecodeAreCounted)
{
    EXPECT_EQ(undecodableGnssRecords(readRecording(readFileBytes(kBundled))), 1u) << "the truncated payload";
    DriveRecord cut = drive_testing::gnssRecord(100, 2, 48.0, 11.0);
    // Half a payload keeps its service and field, so it still counts as a positions record but no
    // longer decodes.
    cut.payload.resize(cut.payload.size() / 2);
    const std::vector<DriveRecord> records{
        {0, RecordService::Lvm2, 5, 0, {0, 0, 0, 9, 1}},       // not a GNSS record
        {0, RecordService::Gnss, 1, 0, {0, 0, 0, 40, 1, 2}},  // positions, unreadable
        drive_testing::gnssRecord(0, 1, 48.0, 11.0),
        cut,
        {0, RecordService::Gnss, 2, 0, {0, 0, 0, 40, 1, 2}},  // another field of the service
    };
    // The unreadable positions and the cut record count; the same bytes under another field do
    // not.
    EXPECT_EQ(undecodableGnssRecords(records), 2u);
    EXPECT_EQ(undecodableGnssRecords({}), 0u);
}

}  // namespace
}  // namespace pos::drive
