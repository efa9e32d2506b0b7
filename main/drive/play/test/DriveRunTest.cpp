// The whole player in one process: the services it plays, a fake application that answers each
// GNSS position with a Positioning record (and every second one with a map record), the lines,
// the summary and the picture.
#include "drive/play/DriveRun.h"

#include "DriveTestSupport.h"

#include "xog/services/common/tlv/TlvDeserialize.h"
#include "xog/services/gnss/datatypes/GnssDecoders.h"
#include "xog/services/positioning/Positioning.h"
#include "xog/services/positioning/service/posServiceImpl.h"

#include "vo/com/runtime/component_singleton.h"
#include "vo/com/testing/fake_service.h"
#include "vo/com/testing/idle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace pos::drive {
namespace {

using drive_testing::gnssRecord;
using drive_testing::ManualPlayClock;
using namespace std::chrono_literals;
namespace pdt = xog::services::positioning::datatypes;
namespace tlv = xog::services::common::tlv;
using xog::services::gnss::GNSS;
using xog::services::positioning::Positioning;

/// The far side of the player: takes GNSS positions and publishes Positioning records.
class FakeApplication : public vo::com::transport::Consumer {
public:
    // Offers the Positioning instance at once, so a test that constructs the application before
    // runDrive has a service for the player to find; the test that constructs none gets exit code
    // 3.
    FakeApplication() : positioning(Positioning::kName) { positioning.offer(posServiceImpl::kInstance); }

    // The transport is handed the consumer as a shared_ptr, which a constructor cannot make of its
    // own object. Subscribing is therefore a second step after make_shared, and self must be this
    // same object.
    void subscribeGnss(const std::shared_ptr<FakeApplication>& self)
    {
        auto transport = vo::com::runtime::Component_singleton::core()->transport;
        transport->subscribe({GNSS::kName, kPlayedInstance}, GNSS::positions::Notify::kIndex, self);
    }

    // One notification can hold several positions, so each is answered with its own send of a
    // one-element vector. The position goes out before its map record, which fixes the order of
    // the printed lines.
    void on_event(std::uint32_t, const vo::com::transport::Bytes& payload) override
    {
        for (const auto& g : xog::services::gnss::datatypes::decodePositions(payload.data(), payload.size())) {
            pdt::DT_positions_struct p;
            p.positionType = pdt::PositionType::DeadReckoned;
            p.messageCounter = g.messageCounter;
            p.latitude = g.latitude;
            p.longitude = g.longitude;
            p.heading = g.yawAngle;
            p.speed2D = g.speed2D;
            p.horizontalAccuracy = g.horizontalAccuracy;
            p.preciseLocalTimeSeconds = g.preciseLocalTimeSeconds;
            p.preciseLocalTimeNanoseconds = g.preciseLocalTimeNanoseconds;
            positioning.send(posServiceImpl::kInstance, Positioning::positions::Notify::kIndex,
                             tlv::encodeVector(std::vector<pdt::DT_positions_struct>{p}));
            // Of the fixture's counters 1, 2, 3, 3 only 2 is even, so a run yields a single map
            // record with link 2. Its time members stay unset, and the printed line therefore
            // starts with a dash.
            if (*g.messageCounter % 2 == 0) {
                pdt::DT_posMapInfo_struct m;
                m.linkIdLower = *g.messageCounter;
                m.roadStatus = pdt::RoadStatus{1};
                positioning.send(posServiceImpl::kInstance, Positioning::posMapInfo::Notify::kIndex,
                                 tlv::encodeVector(std::vector<pdt::DT_posMapInfo_struct>{m}));
            }
        }
    }

    vo::com::testing::Fake_service positioning;
};

// Each test gets a fresh recording of three positions, the last one twice, and its own options,
// clock and output. A test may change the options or overwrite the recording as long as it does so
// before runDrive.
class DriveRunTest : public testing::Test {
protected:
    DriveRunTest()
    {
        // The process id keeps the files of test processes that run at the same time apart.
        const std::string stem = testing::TempDir() + "drive_run_test_" + std::to_string(::getpid());
        options.recording = stem + ".rec";
        options.svg = stem + ".svg";
        options.play.speed = 10;
        options.startLimit = 2000ms;
        options.drainQuiet = 200ms;
        std::vector<DriveRecord> records{gnssRecord(0, 1, 48.0, 11.0), gnssRecord(100, 2, 48.0001, 11.0),
                                         gnssRecord(200, 3, 48.0002, 11.0)};
        // The copy keeps the offset of 200 ms, which writeRecording accepts because it refuses
        // only offsets that go back.
        records.push_back(records.back());  // an application re-sending its last record
        writeFileBytes(options.recording, writeRecording(records));
        // A picture left over from an earlier process with the same id must not pass for the one
        // this run draws.
        std::remove(options.svg.c_str());
    }
    ~DriveRunTest() override
    {
        std::remove(options.recording.c_str());
        std::remove(options.svg.c_str());
    }

    // getline drops the newline, and the one that ends the output adds no empty last entry, so the
    // size is the number of printed lines.
    std::vector<std::string> outputLines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    // A picture that was not written reads as an empty string, so the searches in it fail instead
    // of the read.
    std::string svg() const
    {
        std::ifstream file(options.svg);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    // As a member it is constructed before a test body runs, so FakeApplication can already reach
    // the transport through core().
    vo::com::runtime::Component_singleton runtime{"", false, vo::com::testing::one_worker_settings()};
    DriveRunOptions options;
    ManualPlayClock clock;
    // Set before runDrive by the tests that end a run early; the manual clock also looks at it and
    // then records no target.
    std::atomic<bool> stop{false};
    std::ostringstream out;
};

TEST_F(DriveRunTest, PrintsALinePerReceivedRecordThenTheSummaryAndDrawsTheOutputTrack)
{
    auto application = std::make_shared<FakeApplication>();
    application->subscribeGnss(application);
    ASSERT_EQ(runDrive(options, clock, out, stop), 0);

    // The offset of 200 ms is stamped as 1000 s plus 200000000 ns, hence 1000.200. The line is
    // expected twice because the fixture's last record is played twice.
    const std::string c3 = "1000.200 type 1 counter 3 lat 48.0002000 lon 11.0000000 heading 90.0 speed 10.00 accuracy 2.50";
    const std::vector<std::string> lines = outputLines();
    // Four position lines and one map line, followed by five summary lines.
    ASSERT_EQ(lines.size(), 10u) << out.str();
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
              (std::vector<std::string>{
                  "1000.000 type 1 counter 1 lat 48.0000000 lon 11.0000000 heading 90.0 speed 10.00 accuracy 2.50",
                  "1000.100 type 1 counter 2 lat 48.0001000 lon 11.0000000 heading 90.0 speed 10.00 accuracy 2.50",
                  "- map link 2 road 1", c3, c3}));
    EXPECT_EQ(lines[5], "summary: sent GNSS 4");
    // Received records are counted without repeats, so counters 1, 2, 3, 3 give 3, while the
    // notifications in the next line count every arrival and give 4.
    EXPECT_EQ(lines[6], "summary: received type 1: 3, without type: 0, map info: 1, undecodable: 0")
        << "the record sent again is counted once";
    EXPECT_EQ(lines[7], "summary: notifications positions 4, map info 1");
    // rfind limited to position 0 is a prefix test; the time that follows the prefix is left
    // unchecked.
    EXPECT_EQ(lines[8].rfind("summary: first positions notification at ", 0), 0u);
    EXPECT_EQ(lines[9], "summary: track " + options.svg);

    const std::string picture = svg();
    const auto deadReckoned = picture.find("<g id=\"type-1\">\n<polyline");
    ASSERT_NE(deadReckoned, std::string::npos) << picture;
    const auto points = picture.find("points=\"", deadReckoned);
    // The 8 is the length of the text from the p of points to its opening quote, so the search
    // starts at the first coordinate and stops at the closing quote.
    const auto end = picture.find('"', points + 8);
    const std::string list = picture.substr(points + 8, end - points - 8);
    // Each drawn point is followed by a space, the last included: three different positions give
    // 3, and a drawn repeat would make it 4.
    EXPECT_EQ(std::count(list.begin(), list.end(), ' '), 3) << "the repeated record adds no point: " << list;
    EXPECT_NE(picture.find("<g id=\"gnss\">\n<circle"), std::string::npos);
}

/// A stream buffer that keeps what is written and where each flush left it.
class FlushPoints : public std::stringbuf {
public:
    // Lengths of the whole text at each flush, in the order of the flushes.
    std::vector<std::size_t> points;

protected:
    // std::ostream::flush and std::endl end up here through pubsync. The size is that of
    // everything written so far, not just of what came since the last flush.
    int sync() override
    {
        points.push_back(str().size());
        return std::stringbuf::sync();
    }
};

// The output shares its file with the platform log's console lines (pos-drive > drive.log 2>&1),
// which are written as they come: a record line left in the stream's buffer would be split by one.
TEST_F(DriveRunTest, EveryRecordLineIsFlushedWhole)
{
    auto application = std::make_shared<FakeApplication>();
    application->subscribeGnss(application);
    FlushPoints buffer;
    std::ostream stream(&buffer);
    ASSERT_EQ(runDrive(options, clock, stream, stop), 0);

    const std::string text = buffer.str();
    const std::size_t summary = text.find("summary: ");
    ASSERT_NE(summary, std::string::npos) << text;
    std::size_t lines = 0;
    // A newline at index end makes the text up to and including it end + 1 long, so a flush right
    // after the line must have recorded that length. For "abc\n" the index is 3 and the length 4.
    // The loop stops at the first summary line, whose flushing is not examined.
    for (std::size_t end = text.find('\n'); end < summary; end = text.find('\n', end + 1)) {
        ++lines;
        EXPECT_NE(std::find(buffer.points.begin(), buffer.points.end(), end + 1), buffer.points.end())
            << "no flush after " << text.substr(0, end);
    }
    // Keeps the test from passing on output without record lines, where the loop would check
    // nothing.
    EXPECT_EQ(lines, 5u) << text;
}

TEST_F(DriveRunTest, APositionAtZeroZeroIsPrintedButNotDrawn)
{
    // Replaces the fixture's recording with one whose first position lies at latitude 0 and
    // longitude 0.
    writeFileBytes(options.recording, writeRecording({gnssRecord(0, 1, 0.0, 0.0), gnssRecord(100, 2, 48.0, 11.0),
                                                      gnssRecord(200, 3, 48.0001, 11.0)}));
    auto application = std::make_shared<FakeApplication>();
    application->subscribeGnss(application);
    ASSERT_EQ(runDrive(options, clock, out, stop), 0);

    EXPECT_EQ(outputLines().at(0),
              "1000.000 type 1 counter 1 lat 0.0000000 lon 0.0000000 heading 90.0 speed 10.00 accuracy 2.50");
    const std::string picture = svg();
    const auto deadReckoned = picture.find("<g id=\"type-1\">\n<polyline");
    ASSERT_NE(deadReckoned, std::string::npos) << picture;
    const auto points = picture.find("points=\"", deadReckoned);
    const std::string list = picture.substr(points + 8, picture.find('"', points + 8) - points - 8);
    // Three positions are played and two spaces are expected, one after each drawn point.
    EXPECT_EQ(std::count(list.begin(), list.end(), ' '), 2) << "only the two real positions: " << list;
}

TEST_F(DriveRunTest, AnApplicationThatNeverComesUpEndsTheRunWithCodeThreeAndAnEmptyPicture)
{
    // No FakeApplication is constructed, so Positioning is not offered; the shortened limit
    // reappears in the message checked below.
    options.startLimit = 100ms;
    EXPECT_EQ(runDrive(options, clock, out, stop), 3);
    EXPECT_NE(out.str().find("summary: the application did not come up within 100 ms\n"), std::string::npos);
    // With nothing received the line has no count for a type, unlike "type 1: 3" of a normal run,
    // but the other counts are still printed as zeros.
    EXPECT_NE(out.str().find("summary: received without type: 0, map info: 0, undecodable: 0\n"), std::string::npos);
    EXPECT_NE(svg().find("<g id=\"legend\""), std::string::npos);
}

TEST_F(DriveRunTest, AStopBeforeTheStartWritesWhatItHasAndEndsWithZero)
{
    // There is no application here either, yet the result is 0 and not 3: a requested stop takes
    // precedence over the missing application.
    stop = true;
    EXPECT_EQ(runDrive(options, clock, out, stop), 0);
    EXPECT_EQ(out.str().find("did not come up"), std::string::npos);
    EXPECT_NE(svg().find("<svg"), std::string::npos);
}

// A GNSS record that does not decode is missing from the input track and the receiver's clock:
// the summary says how many there were (and says nothing when there were none).
TEST_F(DriveRunTest, TheSummaryCountsTheRecordedGnssPositionsThatDoNotDecode)
{
    std::vector<DriveRecord> records{gnssRecord(0, 1, 48.0, 11.0), gnssRecord(100, 2, 48.0001, 11.0),
                                     gnssRecord(200, 3, 48.0002, 11.0)};
    // Only the payloads are cut, so the recording itself stays readable; the record between the
    // two remains whole and must not be counted.
    records[0].payload.resize(records[0].payload.size() / 2);
    records[2].payload.resize(3);
    writeFileBytes(options.recording, writeRecording(records));
    // The count comes from the recording, so the run needs neither an application nor any playing.
    stop = true;
    EXPECT_EQ(runDrive(options, clock, out, stop), 0);
    const std::string text = out.str();
    // The newline in front makes the match begin at a line's start, and the one behind it keeps 2
    // from matching a longer number.
    const std::size_t line = text.find("\nsummary: GNSS positions records of the recording that could not be decoded: 2\n");
    ASSERT_NE(line, std::string::npos) << text;
    EXPECT_LT(line, text.find("summary: received ")) << "beside what was sent: " << text;
}

TEST_F(DriveRunTest, AnUndecodablePayloadIsCountedAndNamed)
{
    // A bare service instead of FakeApplication, so that the one payload sent below is the only
    // one to arrive.
    vo::com::testing::Fake_service positioning(Positioning::kName);
    positioning.offer(posServiceImpl::kInstance);
    vo::com::testing::wait_until_idle();
    std::vector<DriveRecord> none;
    writeFileBytes(options.recording, writeRecording(none));
    // runDrive blocks this thread until the run ends, so the payload has to come from another one.
    // The thread holds references to locals of the test and must be joined before they go.
    std::thread sender([&] {
        // The listener subscribes inside runDrive; send once the player's GNSS is offered.
        while (!runtime.core()->transport->is_available({GNSS::kName, kPlayedInstance})) {
            std::this_thread::sleep_for(5ms);
        }
        vo::com::testing::wait_until_idle();
        positioning.send(posServiceImpl::kInstance, Positioning::positions::Notify::kIndex, {0, 0, 0, 9, 1});
    });
    options.startLimit = 300ms;  // nobody subscribes the GNSS positions
    runDrive(options, clock, out, stop);
    sender.join();
    EXPECT_NE(out.str().find("undecodable positions payload of 5 bytes\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("undecodable: 1\n"), std::string::npos);
}

// The quiet that ends a run is one of the application's time: with its time base ten times as fast,
// a tenth of it (its records come ten times as often, and a real 500 ms never passed without one).
TEST(DriveRunDrain, TheQuietLastsItsSpanOfTheTimeBase)
{
    struct Case {
        std::chrono::milliseconds quiet;
        double rate;
        std::chrono::milliseconds real;
    };
    // The real span is the quiet divided by the rate: 500 ms at 10 give 50 ms, at 0.5 they give
    // 1000 ms. The result is at least 1 ms, so 500 ms at 1000 and a quiet of 0 both yield 1 ms.
    const Case cases[] = {{500ms, 1.0, 500ms}, {500ms, 10.0, 50ms}, {500ms, 50.0, 10ms},
                          {500ms, 1000.0, 1ms}, {500ms, 0.5, 1000ms}, {0ms, 10.0, 1ms}};
    for (const Case& c : cases) {
        EXPECT_EQ(realQuiet(c.quiet, c.rate), c.real) << c.quiet.count() << " ms at " << c.rate;
    }
}

TEST(DriveRunArguments, ParsesTheOptionsAndNamesWhatItRefuses)
{
    // Options that the arguments do not name keep the value passed in here, as the recording does
    // for the empty list below.
    DriveRunOptions defaults;
    defaults.recording = "drive.rec";
    const DriveRunOptions all = parseRunArguments(
        {"--speed", "50", "--no-map", "--recording", "a.rec", "--deployment", "d.json", "--svg", "t.svg"}, defaults);
    EXPECT_EQ(all.play.speed, 50.0);
    EXPECT_FALSE(all.play.map);
    EXPECT_EQ(all.recording, "a.rec");
    EXPECT_EQ(all.deployment, "d.json");
    EXPECT_EQ(all.svg, "t.svg");
    const DriveRunOptions none = parseRunArguments({}, defaults);
    EXPECT_EQ(none.play.speed, 1.0);
    EXPECT_TRUE(none.play.map);
    EXPECT_EQ(none.recording, "drive.rec");
    // A trailing x is accepted as part of a speed, whereas the 5y below is refused.
    EXPECT_EQ(parseRunArguments({"--speed", "10x"}, defaults).play.speed, 10.0);

    // Covers a missing or empty value, speeds that are zero, negative, not numbers or out of range
    // at either end (0.009 and 1001), and unknown arguments.
    const std::vector<std::vector<std::string>> refused{
        {"--speed"}, {"--speed", "0"}, {"--speed", "-5"}, {"--speed", "fast"}, {"--speed", "5y"},
        {"--speed", "1001"}, {"--speed", "1e-20"}, {"--speed", "0.009"}, {"--svg"}, {"--svg", ""}, {"--loop"}, {"extra"},
    };
    for (const auto& arguments : refused) {
        EXPECT_THROW(parseRunArguments(arguments, defaults), UsageError) << arguments.front();
    }
}

}  // namespace
}  // namespace pos::drive
