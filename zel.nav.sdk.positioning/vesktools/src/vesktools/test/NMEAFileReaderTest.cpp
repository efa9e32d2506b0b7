/*
 * Checks how an NMEA reader turns RMC sentences into position, DOP and velocity messages, and how
 * it computes their time stamps. Tests either write a temporary file and step through it with
 * readNextSentence(), or hand single lines to parseSentence(). Both ways fill the same three
 * messages in the reader, which the fixture's accessors then inspect. The reader also keeps a time
 * reference taken from an earlier sentence, so the order of sentences within a test decides the
 * expected stamps.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "LogCapture.h"
#include "vesktools/NMEAFileReader.h"

namespace vesktools {
namespace {

const std::string kRmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";
const std::string kGga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";

// The ending *6A is fixed and not recomputed for the given fields, so tests using this helper need
// a reader that does not reject a sentence over its checksum.
std::string rmc(const std::string& time, const std::string& ns = "N", const std::string& ew = "E")
{
    return "$GPRMC," + time + ",A,4807.038," + ns + ",01131.000," + ew + ",022.4,084.4,230394,003.1,W*6A";
}

class NMEAFileReaderTest : public ::testing::Test {
protected:
    // Runs after failed tests too; for tests that wrote no file the removal simply fails and is
    // ignored.
    void TearDown() override { std::remove(path.c_str()); }

    /// Writes the lines, each ended by a line feed, and opens them.
    void openLines(const std::string& text)
    {
        // The temporary stream is closed at the end of this statement, so the text is on file
        // before open() runs. Binary mode keeps carriage returns and line feeds as given.
        std::ofstream(path, std::ios::binary) << text;
        // A fatal assertion in a helper leaves only the helper; the calling test goes on.
        ASSERT_TRUE(reader.open(widePath()));
    }
    // Widens byte by byte, which is enough because the path is plain ASCII.
    std::wstring widePath() const { return std::wstring(path.begin(), path.end()); }

    const GPSPositionMsg_t& position() const { return reader.getPositionMessage().m_msg; }
    const GPSVelocityMsg_t& velocity() const { return reader.getVelocityMessage().m_msg; }
    const GPSDOPMsg_t& dop() const { return reader.getDOPMessage().m_msg; }

    void expectTimeStamps(std::uint32_t timeStamp) const
    {
        EXPECT_EQ(position().ui32TimeStamp, timeStamp);
        EXPECT_EQ(dop().ui32TimeStamp, timeStamp);
        EXPECT_EQ(velocity().ui32TimeStamp, timeStamp);
    }

    // The process id keeps test processes that run at the same time from sharing a file.
    std::string path = "/tmp/vesktools_nmea_" + std::to_string(::getpid()) + ".txt";
    NMEAFileReader reader;
};

TEST_F(NMEAFileReaderTest, RmcSentenceFillsTheThreeMessages)
{
    openLines(kRmc + "\n");
    ASSERT_TRUE(reader.readNextSentence());
    EXPECT_EQ(reader.getPositionMessage().getMsgType(), 2);
    EXPECT_EQ(reader.getDOPMessage().getMsgType(), 1);
    EXPECT_EQ(reader.getVelocityMessage().getMsgType(), 5);

    // Degrees and minutes become 1e-5 degree: 4807.038 is 48 + 7.038 / 60 = 48.1173 degrees, and
    // 01131.000 is 11 + 31 / 60 = 11.516667, rounded to 1151667.
    EXPECT_EQ(position().i32Latitude, 4811730);
    EXPECT_EQ(position().i32Longitude, 1151667);
    EXPECT_EQ(position().ui8ValidMask, 3);
    EXPECT_EQ(position().ui32TowSeconds, 0u);
    EXPECT_EQ(position().ui32Status, 0u);
    EXPECT_EQ(position().ui32FixWord, 0u);
    // Knots become hundredths of a metre per second: 22.4 x 0.514444 = 11.5236, so 1152. The
    // heading is in thousandths of a degree.
    EXPECT_EQ(velocity().ai32Velocity[NMEAFileReader::kSpeedIndex], 1152);
    EXPECT_EQ(velocity().ai32Velocity[NMEAFileReader::kHeadingIndex], 84400);
    EXPECT_EQ(velocity().ui8ValidMask, 24);
    expectTimeStamps(0);

    // An RMC sentence carries no dilution values and no satellite count, so the numbers expected
    // here are fixed ones, not read from the text.
    EXPECT_EQ(dop().ui16ValidMask, 0x257);
    EXPECT_EQ(dop().ui8Value, 8);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(dop().aui16Dop[i], 1000) << i;
    }
    EXPECT_EQ(dop().aui16Dop[5], 0);
    EXPECT_EQ(dop().ui32FixType, 3u);
    EXPECT_EQ(dop().ui32Status, 0u);

    EXPECT_FALSE(reader.readNextSentence());
}

TEST_F(NMEAFileReaderTest, SouthAndWestAreNegative)
{
    struct Case {
        const char* ns;
        const char* ew;
        std::int32_t latitude;
        std::int32_t longitude;
    };
    // Lower case letters count like upper case ones, and each hemisphere flips only its own
    // coordinate.
    const Case cases[] = {
        {"S", "W", -4811730, -1151667},
        {"s", "w", -4811730, -1151667},
        {"N", "W", 4811730, -1151667},
        {"S", "E", -4811730, 1151667},
        {"SX", "EX", 4811730, 1151667},  // only a single letter counts
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(reader.parseSentence(rmc("123519", c.ns, c.ew))) << c.ns << c.ew;
        EXPECT_EQ(position().i32Latitude, c.latitude) << c.ns;
        EXPECT_EQ(position().i32Longitude, c.longitude) << c.ew;
    }
}

TEST_F(NMEAFileReaderTest, TimeStampPrefixIsUsedAsIs)
{
    // The number before the dollar sign replaces the computed stamp, so 5000 and 6000 come back
    // although the sentences are 60 seconds apart.
    openLines("5000," + kRmc + "\n" + "6000," + rmc("123619") + "\n");
    ASSERT_TRUE(reader.readNextSentence());
    expectTimeStamps(5000);
    ASSERT_TRUE(reader.readNextSentence());
    expectTimeStamps(6000);
    // Not a number: the time stamp is computed instead. The prefixed sentences set no reference.
    ASSERT_TRUE(reader.parseSentence("x," + rmc("123529")));
    // 123529 is ten seconds after the first sentence; 0 rather than 10000 shows that this sentence
    // became the reference.
    expectTimeStamps(0);
}

TEST_F(NMEAFileReaderTest, LaterSentencesCountFromTheFirst)
{
    struct Case {
        const char* time;
        std::uint32_t timeStamp;
    };
    // The first sentence sets the reference; the digits after the point are a fraction.
    const Case cases[] = {
        {"123519", 0},          {"123619.250", 60250}, {"123619.25", 60250}, {"123619.5", 60500},
        {"123619.", 60000},     {"123520.1239", 1123}, {"133519", 3600000},
    };
    // Stamps are milliseconds from the first sentence, not from the previous one: 123619.25 is 60
    // s + 250 ms = 60250, and 123520.1239 is 1 s + 123 ms, with the fourth digit dropped.
    std::string text;
    for (const Case& c : cases) {
        text += rmc(c.time) + "\n";
    }
    openLines(text);
    for (const Case& c : cases) {
        ASSERT_TRUE(reader.readNextSentence()) << c.time;
        expectTimeStamps(c.timeStamp);
    }
    // The reference survives reopening: the file gives the same time stamps again.
    ASSERT_TRUE(reader.open(widePath()));
    ASSERT_TRUE(reader.readNextSentence());
    ASSERT_TRUE(reader.readNextSentence());
    expectTimeStamps(60250);
}

TEST_F(NMEAFileReaderTest, DateChangeAndYearsAreCountedInUtc)
{
    // Across midnight and into the next year; the first sentence carries a fraction.
    ASSERT_TRUE(reader.parseSentence(
        "$GPRMC,235959.5,A,4807.038,N,01131.000,E,022.4,084.4,311226,003.1,W*6A"));
    // The reference is the whole second 23:59:59, so the first sentence's own fraction already
    // counts as 500.
    expectTimeStamps(500);
    ASSERT_TRUE(reader.parseSentence(
        "$GPRMC,000001,A,4807.038,N,01131.000,E,022.4,084.4,010127,003.1,W*6A"));
    // Two seconds after that whole second, hence 2000 and not 1500.
    expectTimeStamps(2000);
}

TEST_F(NMEAFileReaderTest, OtherSentencesAreSkipped)
{
    // One call passes over the GGA, the empty line and the GSA to reach the RMC; the second call
    // finds only a GGA before the end.
    openLines(kGga + "\n\n$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\n" + kRmc + "\n" + kGga + "\n");
    ASSERT_TRUE(reader.readNextSentence());
    EXPECT_EQ(position().i32Latitude, 4811730);
    EXPECT_FALSE(reader.readNextSentence());

    openLines(kGga + "\n" + kGga);
    EXPECT_FALSE(reader.readNextSentence());
    EXPECT_FALSE(reader.readNextSentence());
}

TEST_F(NMEAFileReaderTest, EmptyFieldsKeepTheLaterFieldsInPlace)
{
    // The empty speed field must still count as a field, or 84.4 would be taken for the speed. Its
    // bit stays clear and its value is 0.
    ASSERT_TRUE(reader.parseSentence("$GPRMC,123519,A,4807.038,N,01131.000,E,,084.4,230394,003.1,W*6A"));
    EXPECT_EQ(velocity().ui8ValidMask, NMEAFileReader::kHeadingBit);
    EXPECT_EQ(velocity().ai32Velocity[NMEAFileReader::kSpeedIndex], 0);
    EXPECT_EQ(velocity().ai32Velocity[NMEAFileReader::kHeadingIndex], 84400);

    // No fix: no position, no velocity, but the time still counts.
    ASSERT_TRUE(reader.parseSentence("$GPRMC,123529,V,,,,,,,230394,,,N*53"));
    EXPECT_EQ(position().ui8ValidMask, 0);
    EXPECT_EQ(velocity().ui8ValidMask, 0);
    // The first sentence of this test set the reference at 123519, ten seconds earlier.
    expectTimeStamps(10000);

    // Without a date no time stamp is computed.
    ASSERT_TRUE(reader.parseSentence("$GPRMC,123539,A,4807.038,N,01131.000,E,022.4,084.4,,003.1,W*6A"));
    // With a date this sentence would be 20 seconds after the reference; without one the stamp is
    // 0, yet the position stays valid.
    expectTimeStamps(0);
    EXPECT_EQ(position().ui8ValidMask, 3);
}

TEST_F(NMEAFileReaderTest, UnreadableSentencesAreSkippedAndReadingGoesOn)
{
    const char* const broken[] = {
        "$GPRMC,123519,A,4807038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A",   // no point
        "$GPRMC,123519,A,4.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A",     // one digit before it
        "$GPRMC,123519,A,48a7.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A",  // a letter
        "$GPRMC,123519,A,4807.038,N,0113100000.0,E,022.4,084.4,230394,,W*6A",    // too many degrees
        "$GPRMC,1235,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A",    // short time
        "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,2303,003.1,W*6A",    // short date
        "$GPRMC,12a519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A",  // letter in time
        "$GPRMC,123519x5,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A",
        "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,23o394,003.1,W*6A",
    };
    std::string text;
    for (const char* line : broken) {
        // A fresh capture for each line keeps the count below free of messages from earlier lines.
        testing::LogCapture log(NMEAFileReader::kLoggerName);
        EXPECT_FALSE(reader.parseSentence(line)) << line;
        EXPECT_EQ(position().ui8ValidMask, 0) << line;
        EXPECT_EQ(log.containing(line).size(), 1u) << line;  // one Debug line each
        text += std::string(line) + "\n";
    }
    // The broken lines are now read from a file, followed by a line of 20000 characters; a single
    // call has to get past them all to the good sentence.
    text += std::string(20000, 'x') + "\n" + kRmc + "\n";
    openLines(text);
    ASSERT_TRUE(reader.readNextSentence());
    EXPECT_EQ(position().i32Longitude, 1151667);
    // None of the broken sentences set the time reference.
    expectTimeStamps(0);
}

TEST_F(NMEAFileReaderTest, NumbersThatAreNoNumbersReadAsZero)
{
    // Text that is no number and a number too large for a double both read as 0. The fields are
    // not empty, so both valid bits stay set.
    ASSERT_TRUE(reader.parseSentence("$GPRMC,123519,A,4807.038,N,01131.000,E,fast,1e400,230394,003.1,W*6A"));
    EXPECT_EQ(velocity().ui8ValidMask, 24);
    EXPECT_EQ(velocity().ai32Velocity[NMEAFileReader::kSpeedIndex], 0);
    EXPECT_EQ(velocity().ai32Velocity[NMEAFileReader::kHeadingIndex], 0);
    // A speed beyond the range is held to it.
    ASSERT_TRUE(reader.parseSentence("$GPRMC,123519,A,4807.038,N,01131.000,E,99999999999,-5.5,230394,,W"));
    EXPECT_EQ(velocity().ai32Velocity[NMEAFileReader::kSpeedIndex], std::numeric_limits<std::int32_t>::max());
    // A negative heading is scaled like any other and not turned into the range from 0 to 360.
    EXPECT_EQ(velocity().ai32Velocity[NMEAFileReader::kHeadingIndex], -5500);
}

TEST_F(NMEAFileReaderTest, OpenFailsForWhatIsNoRegularFile)
{
    // Reading before any open, or after a failed one, reports no sentence.
    EXPECT_FALSE(reader.readNextSentence());
    EXPECT_FALSE(reader.open(L"/tmp/vesktools_nmea_missing_file.txt"));
    EXPECT_FALSE(reader.open(L"/tmp"));
    // A device that can be opened and never ends, so being able to open a path is not enough.
    EXPECT_FALSE(reader.open(L"/dev/zero"));
    EXPECT_FALSE(reader.readNextSentence());
    // A failed open closes the earlier file.
    openLines(kRmc + "\n");
    EXPECT_FALSE(reader.open(L"/tmp"));
    EXPECT_FALSE(reader.readNextSentence());
}

TEST_F(NMEAFileReaderTest, LastLineWithoutLineFeedAndCarriageReturns)
{
    // The carriage returns must not disturb the parsing, and the unterminated last line still
    // counts: 123520 is one second after 123519.
    openLines(kGga + "\r\n" + kRmc + "\r\n" + rmc("123520"));
    ASSERT_TRUE(reader.readNextSentence());
    ASSERT_TRUE(reader.readNextSentence());
    expectTimeStamps(1000);
    EXPECT_FALSE(reader.readNextSentence());
}

}  // namespace
}  // namespace vesktools
