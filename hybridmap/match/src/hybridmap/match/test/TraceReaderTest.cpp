// The trace readers: columns found by name, rows that cannot be read skipped with file and line,
// speed and heading derived where the trace has none, NMEA sentences through the framework's
// reader.
#include "hybridmap/match/TraceReader.h"

#include <gtest/gtest.h>

#include <cstdio>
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
    EXPECT_FALSE(trace.motionDerived);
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

TEST(TraceReader, MotionIsDerivedFromTheFixBeforeAndForTheFirstFixFromTheOneAfter)
{
    // 0.0001 degree of latitude is 11.12 m; of longitude at the equator too.
    const Trace trace = read(
        "id;lon;lat;timestamp\n"
        "1;0;0;0\n"
        "1;0;0.0001;1\n"
        "1;0.0001;0.0001;2\n"
        "1;0.0001;0.0001;3\n"
        "2;0;0;7\n");
    ASSERT_EQ(trace.fixes.size(), 5u);
    EXPECT_TRUE(trace.motionDerived);
    const double metres = 11.1195;
    EXPECT_NEAR(trace.fixes[0].speedMps, metres, 1e-3);
    EXPECT_NEAR(trace.fixes[0].headingDeg, 0.0, 1e-6);
    EXPECT_NEAR(trace.fixes[1].speedMps, metres, 1e-3);
    EXPECT_NEAR(trace.fixes[1].headingDeg, 0.0, 1e-6);
    EXPECT_NEAR(trace.fixes[2].speedMps, metres, 1e-3);
    EXPECT_NEAR(trace.fixes[2].headingDeg, 90.0, 1e-6);
    // Standing still keeps the heading; a drive of one fix stands.
    EXPECT_DOUBLE_EQ(trace.fixes[3].speedMps, 0.0);
    EXPECT_NEAR(trace.fixes[3].headingDeg, 90.0, 1e-6);
    EXPECT_DOUBLE_EQ(trace.fixes[4].speedMps, 0.0);
    EXPECT_DOUBLE_EQ(trace.fixes[4].headingDeg, 0.0);
}

TEST(TraceReader, GivenSpeedIsKeptWhereOnlyTheHeadingIsDerived)
{
    const Trace trace = read("id;lon;lat;timestamp;speed;heading\n1;0;0;0;5;\n1;0.0001;0;1;6;\n");
    ASSERT_EQ(trace.fixes.size(), 2u);
    EXPECT_TRUE(trace.skipped.empty());
    EXPECT_DOUBLE_EQ(trace.fixes[0].speedMps, 5.0);
    EXPECT_NEAR(trace.fixes[0].headingDeg, 90.0, 1e-6);
    EXPECT_DOUBLE_EQ(trace.fixes[1].speedMps, 6.0);
}

TEST(TraceReader, DrivesAreRunsOfEqualIds)
{
    const Trace trace = read("id;lon;lat;timestamp\n1;0;0;0\n1;0;0;1\n2;0;0;0\n1;0;0;5\n");
    const std::vector<DriveRange> drives = drivesOf(trace.fixes);
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0].begin, 0u);
    EXPECT_EQ(drives[0].end, 2u);
    EXPECT_EQ(drives[1].begin, 2u);
    EXPECT_EQ(drives[2].begin, 3u);
    EXPECT_EQ(drives[2].end, 4u);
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
    EXPECT_TRUE(trace.motionDerived);
}

TEST_F(TraceFile, TextTracesAreReadByContentAndAMissingFileIsAnError)
{
    write("\nid;lon;lat;timestamp;speed;heading\n1;7.4;43.7;0;1;2\n");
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

}  // namespace
}  // namespace hybridmap::match
