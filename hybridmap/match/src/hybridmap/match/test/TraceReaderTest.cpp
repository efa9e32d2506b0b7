// The trace readers: columns found by name, rows that cannot be read or come out of time order
// skipped with file and line, NMEA sentences of any talker through the framework's reader.
#include "hybridmap/match/TraceReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace hybridmap::match {
namespace {

Trace read(const std::string& text)
{
    std::istringstream in(text);
    return readCsvTrace(in, "t.csv");
}

TEST(TraceReader, ColumnsAreFoundByNameInAnyOrderBesideOthers)
{
    const Trace trace = read(
        "true_way;heading;timestamp;lat;speed;lon;id\n"
        "77;90.5;10.5;43.7;12.25;7.4;3\n"
        "\n"
        "77;-10;11.5;43.70001;0;7.40001;3\r\n");
    ASSERT_EQ(trace.fixes.size(), 2u);
    EXPECT_TRUE(trace.skipped.empty());
    const TraceFix& first = trace.fixes[0];
    EXPECT_EQ(first.drive, 3);
    EXPECT_DOUBLE_EQ(first.lonDeg, 7.4);
    EXPECT_DOUBLE_EQ(first.latDeg, 43.7);
    EXPECT_DOUBLE_EQ(first.timestampS, 10.5);
    EXPECT_DOUBLE_EQ(first.speedMps, 12.25);
    EXPECT_DOUBLE_EQ(first.headingDeg, 90.5);
    EXPECT_EQ(first.line, 2u);
    EXPECT_DOUBLE_EQ(trace.fixes[1].headingDeg, 350.0);
    EXPECT_EQ(trace.fixes[1].line, 4u);
}

struct BadRow {
    const char* row;
    const char* message;
};

class TraceReaderBadRow : public ::testing::TestWithParam<BadRow> {};

TEST_P(TraceReaderBadRow, IsSkippedWithFileAndLineAndTheRestIsRead)
{
    const Trace trace = read(std::string("id;lon;lat;timestamp;speed;heading\n1;7.4;43.7;0;10;90\n") + GetParam().row +
                             "\n1;7.4;43.7;2;10;90\n");
    ASSERT_EQ(trace.fixes.size(), 2u);
    EXPECT_EQ(trace.fixes[1].line, 4u);
    ASSERT_EQ(trace.skipped.size(), 1u);
    EXPECT_EQ(trace.skipped[0], std::string("t.csv:3: ") + GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TraceReaderBadRow,
    ::testing::Values(BadRow{"1;abc;43.7;1;10;90", "\"abc\" is no number from -180 to 180"},
                      BadRow{"1;7.4;91;1;10;90", "\"91\" is no number from -90 to 90"},
                      BadRow{"1;7.4;43.7x;1;10;90", "\"43.7x\" is no number from -90 to 90"},
                      BadRow{"1;nan;43.7;1;10;90", "\"nan\" is no number from -180 to 180"},
                      BadRow{"x;7.4;43.7;1;10;90", "id \"x\" is no whole number"},
                      BadRow{"1;7.4;43.7", "no value in column \"timestamp\""},
                      BadRow{";7.4;43.7;1;10;90", "no value in column \"id\""},
                      BadRow{"1;7.4;43.7;-1;10;90", "timestamp \"-1\" is no number of seconds"},
                      BadRow{"1;7.4;43.7;1;-3;90", "\"-3\" is no number from 0 to 1000"},
                      BadRow{"1;7.4;43.7;1;10;inf", "heading \"inf\" is no number"}));

TEST(TraceReader, AHeaderWithoutARequiredColumnIsRefusedWithFileAndLine)
{
    for (const char* column : {kDriveColumn, kLonColumn, kLatColumn, kTimestampColumn}) {
        std::string header = "id;lon;lat;timestamp";
        header.replace(header.find(column), std::string(column).size(), "other");
        try {
            read("\n" + header + "\n1;2;3;4\n");
            ADD_FAILURE() << column;
        } catch (const TraceError& error) {
            EXPECT_EQ(std::string(error.what()), std::string("t.csv:2: the header has no column \"") + column + "\"");
        }
    }
    EXPECT_THROW(read(""), TraceError);
    EXPECT_THROW(read("\n \n"), TraceError);
}

TEST(TraceReader, AByteOrderMarkBeforeTheHeaderIsPassedOver)
{
    const Trace trace = read(std::string(kByteOrderMark) + "id;lon;lat;timestamp\n1;7.4;43.7;0\n");
    ASSERT_EQ(trace.fixes.size(), 1u);
    EXPECT_TRUE(trace.skipped.empty());
}

TEST(TraceReader, AFixStampedAtOrBeforeTheOneBeforeItInItsDriveIsSkippedWithItsLine)
{
    const Trace trace = read(
        "id;lon;lat;timestamp\n"
        "1;7.4;43.7;0\n"
        "1;7.4;43.7;2\n"
        "1;7.4;43.7;2\n"   // repeated
        "1;7.4;43.7;1\n"   // back in time
        "1;7.4;43.7;3\n"
        "2;7.4;43.7;0\n");  // a new drive starts its own clock
    ASSERT_EQ(trace.fixes.size(), 4u);
    EXPECT_DOUBLE_EQ(trace.fixes[2].timestampS, 3.0);
    EXPECT_EQ(trace.fixes[3].drive, 2);
    EXPECT_EQ(trace.outOfOrder, 2u);
    ASSERT_EQ(trace.skipped.size(), 2u);
    EXPECT_EQ(trace.skipped[0], "t.csv:4: stamped 2 s, not after the fix before it (2 s, line 3)");
    EXPECT_EQ(trace.skipped[1], "t.csv:5: stamped 1 s, not after the fix before it (2 s, line 3)");
}

TEST(TraceReader, DrivesAreRunsOfEqualIdsAndSegments)
{
    Trace trace = read("id;lon;lat;timestamp\n1;0;0;0\n1;0;0;1\n2;0;0;0\n1;0;0;5\n1;0;0;6\n");
    trace.fixes[4].segment = 1;
    const std::vector<DriveRange> drives = drivesOf(trace.fixes);
    ASSERT_EQ(drives.size(), 4u);
    EXPECT_EQ(drives[0].begin, 0u);
    EXPECT_EQ(drives[0].end, 2u);
    EXPECT_EQ(drives[1].begin, 2u);
    EXPECT_EQ(drives[2].begin, 3u);
    EXPECT_EQ(drives[2].end, 4u);
    EXPECT_EQ(drives[3].begin, 4u);
}

class TraceFile : public ::testing::Test {
protected:
    void TearDown() override { std::remove(path.c_str()); }
    void write(const std::string& text) { std::ofstream(path) << text; }
    std::string path = ::testing::TempDir() + "trace_" + std::to_string(getpid()) + ".txt";
};

TEST_F(TraceFile, NmeaRmcSentencesAreOneDriveOtherSentencesAreIgnoredBrokenOnesCounted)
{
    write("$GPGGA,120000,4344.1000,N,00724.0000,E,1,08,1.0,50.0,M,0,M,,*47\n"
          "$GPRMC,120000,A,4344.1000,N,00724.0000,E,19.438,90.0,161226,,*00\n"
          "$GPRMC,120001,A,43x4.1000,N,00724.0000,E,19.438,90.0,161226,,*00\n"
          "$GPRMC,120002,A,4344.1000,S,00724.0000,W,0,,161226,,*00\r\n");
    const Trace trace = readTraceFile(path);
    ASSERT_EQ(trace.fixes.size(), 2u);
    ASSERT_EQ(trace.skipped.size(), 1u);
    EXPECT_EQ(trace.skipped[0], path + ":3: the sentence cannot be read");
    EXPECT_EQ(trace.fixes[0].drive, 1);
    EXPECT_EQ(trace.fixes[0].line, 2u);
    EXPECT_NEAR(trace.fixes[0].latDeg, 43.735, 1e-5);
    EXPECT_NEAR(trace.fixes[0].lonDeg, 7.4, 1e-5);
    EXPECT_NEAR(trace.fixes[0].speedMps, 10.0, 0.01);
    EXPECT_NEAR(trace.fixes[0].headingDeg, 90.0, 1e-6);
    EXPECT_DOUBLE_EQ(trace.fixes[1].timestampS - trace.fixes[0].timestampS, 2.0);
    EXPECT_NEAR(trace.fixes[1].latDeg, -43.735, 1e-5);
    EXPECT_NEAR(trace.fixes[1].lonDeg, -7.4, 1e-5);
    EXPECT_LT(trace.fixes[1].headingDeg, 0.0);
    ASSERT_EQ(trace.ignored.size(), 1u);
    EXPECT_EQ(trace.ignored[0].first, "GGA (the fixes are read from RMC sentences)");
    EXPECT_EQ(trace.ignored[0].second, 1u);
}

TEST_F(TraceFile, NmeaRmcSentencesOfEveryConstellationAreReadOthersCountedByReason)
{
    write(std::string(kByteOrderMark) +
          "$GNRMC,120000,A,4344.1000,N,00724.0000,E,19.438,90.0,161226,,*00\n"
          "$GLRMC,120001,A,4344.1000,N,00724.0000,E,19.438,90.0,161226,,*00\n"
          "$GARMC,120002,A,4344.1000,N,00724.0000,E,19.438,90.0,161226,,*00\n"
          "$GBRMC,120003,A,4344.1000,N,00724.0000,E,19.438,90.0,161226,,*00\n"
          "$GPRMC,120004,A,4344.1000,N,00724.0000,E,19.438,90.0,161226,,*00\n"
          "$GNGGA,120004,4344.1000,N,00724.0000,E,1,08,1.0,50.0,M,0,M,,*47\n"
          "$GNGSA,A,3,01,02,03,,,,,,,,,,1.0,1.0,1.0*00\n"
          "$GNGGA,120005,4344.1000,N,00724.0000,E,1,08,1.0,50.0,M,0,M,,*47\n"
          "$QZRMC,120005,A,4344.1000,N,00724.0000,E,19.438,90.0,161226,,*00\n"
          "garbage\n"
          "$GNRMC,120004,A,4344.1000,N,00724.0000,E,19.438,90.0,161226,,*00\n");
    const Trace trace = readTraceFile(path);
    ASSERT_EQ(trace.fixes.size(), 5u);
    for (std::size_t i = 0; i < trace.fixes.size(); ++i) {
        EXPECT_DOUBLE_EQ(trace.fixes[i].timestampS, static_cast<double>(i));
        EXPECT_NEAR(trace.fixes[i].latDeg, 43.735, 1e-5);
    }
    EXPECT_EQ(trace.outOfOrder, 1u);
    const std::vector<std::pair<std::string, std::size_t>> ignored = {
        {"GGA (the fixes are read from RMC sentences)", 2},
        {"GSA (the fixes are read from RMC sentences)", 1},
        {"RMC of the talker QZ, which is not read", 1},
        {"lines that are no NMEA sentence", 1},
    };
    EXPECT_EQ(trace.ignored, ignored);
}

TEST_F(TraceFile, TextTracesAreReadByContentAndAMissingFileIsAnError)
{
    write(std::string(kByteOrderMark) + "\nid;lon;lat;timestamp;speed;heading\n1;7.4;43.7;0;1;2\n");
    const Trace trace = readTraceFile(path);
    ASSERT_EQ(trace.fixes.size(), 1u);
    EXPECT_EQ(trace.fixes[0].line, 3u);
    try {
        readTraceFile(path + ".missing");
        ADD_FAILURE();
    } catch (const TraceError& error) {
        EXPECT_EQ(std::string(error.what()), path + ".missing:1: cannot be opened");
    }
}

// A GPX file is read whole for its XML: one beyond the bound is refused naming the file, before
// it is held in memory.
TEST_F(TraceFile, AGpxFileBeyondItsBoundIsRefusedNamingIt)
{
    write("<?xml version=\"1.0\"?>\n<gpx version=\"1.1\">\n");
    std::filesystem::resize_file(path, kGpxFileLimit + 1);  // sparse: no disk taken
    try {
        readTraceFile(path);
        ADD_FAILURE();
    } catch (const TraceError& error) {
        EXPECT_EQ(std::string(error.what()), path + ": larger than 67108864 bytes");
    }
}

}  // namespace
}  // namespace hybridmap::match
