// The lane-match processor: the candidate and enhanced-position conversions from the map
// matcher's records, the speed range errors, and the hand-over to the controller.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "lanematching/processor/LaneMatchProcessor.h"
#include "zel/common/logging/LogBackEnd.h"
#include "zel/common/logging/LogWriter.h"
#include "zel/pos/vp/records/vpplfldata.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpplsegment.h"

using zel::nav::sdk::positioning::lanematching::EnhancedPosition;
using zel::nav::sdk::positioning::lanematching::LaneMatchProcessor;
using zel::nav::sdk::positioning::lanematching::toGeoUnits;

namespace lmptest {

/// The processor logger's lines while it lives, "<level>|<message>".
class ProcessorLines : public zel::common::logging::LogBackEnd {
public:
    // Level and message are joined into one string, so a test can check both with a single prefix
    // such as "Error|storeEnhancedPosition".
    void log(const zel::common::logging::LogEvent& event) override
    {
        std::ostringstream line;
        line << event.level << "|" << event.message;
        lines.push_back(line.str());
    }
    // Ignored, so that lines holds log events alone and its size can be compared with the number
    // of expected errors.
    void write(const std::string&) override {}
    void close() override {}
    std::vector<std::string> lines;
};

// Gives each test a processor, a record with two valid positions and a sink on the processor's
// logger. The writer is looked up by the logger's name, which is how lines logged inside the
// processor reach the sink.
class ProcessorTest : public ::testing::Test {
protected:
    ProcessorTest()
    {
        m_writer->addBackEnd(sink, zel::common::logging::LogLevel::All);
        // 10 degrees east and 50 north in 1e-5 degree; the determinant is 4 * 9 - 1 * 1 = 35, so
        // tests on speed and heading start from a valid position.
        fl.dr = {1000000, 5000000, {4.0, 1.0, 1.0, 9.0}};
        fl.gps = fl.dr;
    }
    // The writer is obtained by name rather than made here, so the sink is taken off to keep it
    // from collecting lines of later tests.
    ~ProcessorTest() override { m_writer->clearBackEnds(); }

    // Each call converts fl anew and returns a reference to the processor's own record, which the
    // next call overwrites.
    const EnhancedPosition& store()
    {
        processor.storeEnhancedPosition(fl, 77);
        return processor.enhancedPosition();
    }

    std::shared_ptr<ProcessorLines> sink = std::make_shared<ProcessorLines>();
    LaneMatchProcessor processor;
    PLFLData fl;

private:
    std::shared_ptr<zel::common::logging::LogWriter> m_writer =
        zel::common::logging::Logger(LaneMatchProcessor::kLoggerName).getWriter();
};

}  // namespace lmptest
using namespace lmptest;

TEST_F(ProcessorTest, APositionNeedsItsRangeAndASymmetricPositiveDefiniteCovariance)
{
    struct Case {
        FLPositionInfo position;
        bool valid;
    };
    // The limits themselves count as valid, as the case at -18000000, -9000000 shows, while one
    // unit beyond is refused. The first case is valid, so the refused ones after it also show that
    // no earlier position is carried over.
    const std::vector<Case> cases = {
        {{1000000, 4500000, {4.0, 1.0, 1.0, 9.0}}, true},
        {{1000000, 4500000, {4.0, 1.0, 2.0, 9.0}}, false},   // xy differs from yx
        {{1000000, 4500000, {4.0, 6.0, 6.0, 9.0}}, false},   // determinant 0
        {{1000000, 4500000, {0.0, 0.0, 0.0, 9.0}}, false},   // xx not positive
        {{1000000, 4500000, {4.0, 0.0, 0.0, std::nan("")}}, false},
        {{18000001, 4500000, {4.0, 1.0, 1.0, 9.0}}, false},
        {{-18000000, -9000000, {4.0, 1.0, 1.0, 9.0}}, true},
        {{0, 9000001, {4.0, 1.0, 1.0, 9.0}}, false},
    };
    for (const Case& c : cases) {
        fl.dr = c.position;
        // Both sources get the same input, so one table covers the dead-reckoning and the GNSS
        // check.
        fl.gps = c.position;
        const EnhancedPosition& e = store();
        EXPECT_EQ(c.valid ? 1 : 0, e.drPositionValid) << c.position.adCovariance[2];
        EXPECT_EQ(c.valid ? 1 : 0, e.gnssPositionValid);
        if (c.valid) {
            EXPECT_EQ(toGeoUnits(c.position.i32Lat), e.drPosition.getLatitude());
            EXPECT_EQ(toGeoUnits(c.position.i32Lon), e.gnssPosition.getLongitude());
        } else {
            EXPECT_EQ(0, e.drPosition.getLatitude());
            EXPECT_EQ(0, e.drPosition.getLongitude());
        }
    }
    // 45 degrees is exactly 536870912 units, but the cut-off factor gives 536870911.9995.
    // Truncation towards zero makes the negative result mirror the positive one, where rounding
    // down would give -536870912.
    EXPECT_EQ(536870911, toGeoUnits(4500000));
    EXPECT_EQ(-536870911, toGeoUnits(-4500000));
}

TEST_F(ProcessorTest, SpeedsOutOfTheirRangeAreLoggedAndStoredAsZero)
{
    fl.speedValid = 1;
    fl.speed = 50000000;
    fl.gpsFlagA = 1;
    fl.gpsSpeed = 50000000;
    // 50000000 is the largest speed accepted and the next value up is refused.
    EXPECT_EQ(50000000, store().drSpeed.getCount());
    EXPECT_EQ(50000000, store().gnssSpeed.getCount());
    EXPECT_TRUE(sink->lines.empty());

    fl.speed = 50000001;
    // Beyond the signed 32-bit range: it is clamped to 2147483647 and refused, where a bare cast
    // would have made it -294967296.
    fl.gpsSpeed = 4000000000u;
    // Stored once and kept in a reference, because every further store() would log both errors
    // again and upset the count of two lines.
    const EnhancedPosition& e = store();
    EXPECT_EQ(0, e.drSpeed.getCount());
    EXPECT_EQ(0, e.gnssSpeed.getCount());
    ASSERT_EQ(2u, sink->lines.size());
    EXPECT_EQ(0u, sink->lines[0].find("Error|storeEnhancedPosition translation of speedDR failed with error: "));
    // A line longer than the fixed text shows that the error's own message was appended.
    EXPECT_GT(sink->lines[0].size(), std::string("Error|storeEnhancedPosition translation of speedDR failed with error: ").size());
    EXPECT_EQ(0u, sink->lines[1].find("Error|storeEnhancedPosition translation of speedGNSS failed with error: "));

    // With the flag off the speed is not looked at, so -7 gives 0. The GNSS speed is still out of
    // range and logs again, which is why the lines are not counted from here on.
    fl.speedValid = 0;
    fl.speed = -7;
    EXPECT_EQ(0, store().drSpeed.getCount());
}

TEST_F(ProcessorTest, HeadingsBecomeMicroDegreesWhenValid)
{
    fl.drHdgValid = 1;
    // The largest milli-degree heading below a full circle; times 1000 it still fits 32 bits.
    fl.drHdg = 359999;
    fl.gpsHdgValid = 0;
    // Non-zero on purpose: the stored 0 can then only come from the cleared valid flag.
    fl.gpsHdg = 1000;
    const EnhancedPosition& e = store();
    EXPECT_EQ(359999000, e.drHeading.getCount());
    EXPECT_EQ(0, e.gnssHeading.getCount());
    EXPECT_EQ(77u, e.timeStamp);
    // storeEnhancedPosition does not set the distance, so it keeps its default.
    EXPECT_EQ(0, e.distance.getCount());
}

TEST_F(ProcessorTest, CandidatesWithAndWithoutAPLSegment)
{
    PLOutCandidate candidate;
    vpPLOutCandidateInit(&candidate);
    // Any state other than 1 counts as off the road; the second candidate uses 1 for the opposite
    // result.
    candidate.state = 2;
    candidate.position[0] = 1000000;
    candidate.position[1] = 4500000;
    candidate.HeadingFromSegment = 90;
    candidate.HeadingFromFL = 91;
    // Does not fit 8 bits, so a narrower field would show up as 44.
    candidate.Probability = 300;
    candidate.drPosValid = 1;
    processor.addCandidate(candidate, 4242);

    PLSegment segment;
    segment.linkId.linkId = zel::nav::middleware::interface::types::routing::LinkId({1, 2, 3, 4, 5, 6});
    // Differs from the default of 1 that the candidate without a segment keeps, which proves that
    // the value was read from the segment.
    segment.node1IsLinkStart = 0;
    segment.attr26 = 1;
    candidate.segment = &segment;
    candidate.state = 1;
    // Zero means that no probability is given, so the valid flag must be cleared.
    candidate.Probability = 0;
    processor.addCandidate(candidate, 4243);

    const std::vector<zel::nav::sdk::positioning::PositionCandidate>& c = processor.candidates();
    ASSERT_EQ(2u, c.size());
    EXPECT_EQ(0, c[0].onRoad);
    EXPECT_EQ(1, c[0].startToEnd);
    EXPECT_EQ(0, c[0].linkAttribute);
    EXPECT_EQ(zel::nav::middleware::interface::types::routing::GlobalLinkId(), c[0].linkId);
    EXPECT_EQ(1, c[0].probabilityValid);
    EXPECT_EQ(300, c[0].probability);
    // Comes from position[1]; with the two coordinates swapped the latitude would be 119304647.
    EXPECT_EQ(536870911, c[0].position.getLatitude());
    EXPECT_EQ(90000, c[0].linkHeading.getCount());
    EXPECT_EQ(91000, c[0].heading.getCount());
    EXPECT_EQ(1, c[0].positionValid);
    EXPECT_EQ(4242u, c[0].timeStamp);
    // addCandidate leaves the lane data alone, so a new candidate starts without a lane.
    EXPECT_EQ(CandidateLaneData::kNoLane, c[0].laneData.LaneIndex);

    EXPECT_EQ(1, c[1].onRoad);
    EXPECT_EQ(0, c[1].startToEnd);
    EXPECT_EQ(1, c[1].linkAttribute);
    EXPECT_EQ(segment.linkId, c[1].linkId);
    EXPECT_EQ(0, c[1].probabilityValid);

    processor.clearCandidates();
    EXPECT_TRUE(processor.candidates().empty());
}

TEST_F(ProcessorTest, ForwardsToTheController)
{
    EXPECT_TRUE(processor.hasNoSegments());
    std::vector<LMSegment> pool;
    // An empty pool is accepted with result 0 and leaves the segment list empty, as checked
    // further down.
    EXPECT_EQ(0, processor.transformSegmentsToLMStructure(pool, 1, 5));
    EXPECT_EQ(0, processor.getTransformResult());
    processor.setCandidateDirection(1);
    EXPECT_EQ(1, processor.controller().frame().candidateDirection);
    processor.runLaneMatching(0);  // no candidates: nothing published
    EXPECT_TRUE(processor.controller().getCandidates().candidates.empty());
    // Starts as true so that the false below must have been written by the call.
    bool refresh = true;
    processor.getRefreshFlag(refresh);
    EXPECT_FALSE(refresh);
    EXPECT_TRUE(processor.getBvLines().empty());
    EXPECT_TRUE(processor.getSegments().empty());
    EXPECT_EQ(0, processor.getLaneMatchResult().state);
    // The mutex is recursive: the map matcher's guard and a nested one.
    processor.getMutex().lock();
    // A second lock on the same thread would block for ever on a plain mutex; each lock needs its
    // own unlock.
    processor.getMutex().lock();
    processor.getMutex().unlock();
    processor.getMutex().unlock();
}
