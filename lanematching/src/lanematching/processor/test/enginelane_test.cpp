// The lane-match processor inside the whole engine on the test network with lane matching type 3:
// HD then SD lane matching in every step under the processor's mutex, the HD lane result of the
// network's lane data kept when it is valid (the SD one taken otherwise), and the refresh flag that
// makes the map matcher fetch its segment pool again.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lanematching/processor/LaneMatchProcessor.h"
#include "vptest/enginedrive.h"
#include "vptest/recordingdoubles.h"
#include "vpdrive/roadlanes.h"
#include "zel/nav/sdk/positioning/LaneMatchingType.h"
#include "zel/pos/vp/VPSystem.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vppl.h"

using zel::nav::sdk::positioning::LaneMatchingType;
using zel::nav::sdk::positioning::lanematching::LaneMatchProcessor;

namespace enginelanetest {

/// The processor with its calls written to the log, each marked "!" when the processor's mutex
/// was free at the time (the map matcher must hold it).
class WatchedProcessor : public LaneMatchProcessor {
public:
    explicit WatchedProcessor(vptest::CallLog& log) : m_log(log) {}

    void addCandidate(const PLOutCandidate& candidate, uint32_t t) override
    {
        note("addCandidate");
        LaneMatchProcessor::addCandidate(candidate, t);
    }
    void runLaneMatching(int32_t index) override
    {
        note("runLaneMatching");
        LaneMatchProcessor::runLaneMatching(index);
    }
    CandidateLaneData& getLaneResult() override
    {
        note("getLaneResult");
        return LaneMatchProcessor::getLaneResult();
    }
    void getRefreshFlag(bool& refresh) override
    {
        LaneMatchProcessor::getRefreshFlag(refresh);
        refresh = refresh || forceRefresh;
        forceRefresh = false;
    }
    bool hasNoSegments() override
    {
        note("hasNoSegments");
        return LaneMatchProcessor::hasNoSegments();
    }

    bool forceRefresh = false;

private:
    void note(const char* call)
    {
        std::atomic<bool> free{false};
        std::thread other([&] {
            if (getMutex().lock(zel::common::system::Mutex::kTry)) {
                free = true;
                getMutex().unlock();
            }
        });
        other.join();
        m_log.add(std::string("lmp.") + call + (free ? "!" : ""));
    }

    vptest::CallLog& m_log;
};

class EngineLaneTest : public ::testing::Test {
protected:
    EngineLaneTest()
    {
        LaneMatchingType.store(3);
        EXPECT_EQ(0, engine.build());
        EXPECT_EQ(0, vpPLSetLaneMatchProcessor(&engine.system().pl, processor));
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(0, engine.step());
        }
    }
    ~EngineLaneTest() override { LaneMatchingType.store(0); }

    /// The calls of one step of the lane processing, in order.
    std::vector<std::string> step()
    {
        log.clear();
        EXPECT_EQ(0, engine.step());
        std::vector<std::string> calls;
        for (const std::string& e : log.entries()) {
            if (e.rfind("lmp.", 0) == 0 || e.rfind("sdlm.runCycle", 0) == 0) {
                calls.push_back(e.rfind("sdlm.", 0) == 0 ? "sdlm.runCycle" : e);
            }
        }
        return calls;
    }

    vptest::EngineDrive engine;
    vptest::CallLog log;
    vptest::RecordingSdLmObserver sdlm{log};
    std::shared_ptr<WatchedProcessor> processor = std::make_shared<WatchedProcessor>(log);
};

}  // namespace enginelanetest
using namespace enginelanetest;

TEST_F(EngineLaneTest, EveryStepRunsHDThenSDUnderTheProcessorsMutex)
{
    const std::vector<std::string> expected = {"lmp.addCandidate", "lmp.runLaneMatching", "sdlm.runCycle",
                                               "lmp.getLaneResult"};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(expected, step()) << i;
    }
    // The HD cycle ran on the engine's candidate: the test network has no lane data.
    EXPECT_EQ(zel::nav::sdk::positioning::lanematching::FAILED_NO_MAP, processor->getLaneMatchResult().state);
    ASSERT_EQ(1u, processor->controller().getCandidates().candidates.size());
    EXPECT_EQ(1, processor->controller().getCandidates().candidates[0].positionValid);
}

TEST_F(EngineLaneTest, TheRefreshFlagRefetchesThePool)
{
    (void)step();
    std::vector<std::string> calls = step();
    EXPECT_EQ(calls.end(), std::find(calls.begin(), calls.end(), "lmp.hasNoSegments"));
    processor->forceRefresh = true;
    (void)step();
    EXPECT_EQ(1, engine.system().pl.lmRefresh);
    calls = step();
    // The refetch asks whether the processor still has segments (it has none: a fresh pool).
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "lmp.hasNoSegments"));
    EXPECT_EQ(0, engine.system().pl.lmRefresh);
}


namespace enginelanetest {

/// The engine on the network with its HD lane data and a plain lane-match processor.
class EngineLaneDataTest : public ::testing::Test {
protected:
    EngineLaneDataTest()
    {
        LaneMatchingType.store(3);
        engine.network().setLaneData(true);
        EXPECT_EQ(0, engine.build());
        EXPECT_EQ(0, vpPLSetLaneMatchProcessor(&engine.system().pl, processor));
    }
    ~EngineLaneDataTest() override { LaneMatchingType.store(0); }

    vptest::EngineDrive engine;
    std::shared_ptr<LaneMatchProcessor> processor = std::make_shared<LaneMatchProcessor>();
};

}  // namespace enginelanetest

TEST_F(EngineLaneDataTest, AValidHDResultIsNotReplacedByTheSDOne)
{
    using zel::nav::sdk::positioning::lanematching::isMatchState;
    int matched = 0;
    int unmatched = 0;
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(0, engine.step());
        const int32_t hdState = processor->getLaneMatchResult().state;
        const CandidateLaneData& published = processor->getLaneResult();
        const CandidateLaneData& sd = engine.system().pl.sdlm.getResult();
        // The SD controller finds no lane groups of its own on the network in any step.
        EXPECT_EQ(0, sd.laneDataValid) << i;
        if (isMatchState(hdState)) {
            ++matched;
            const PLOutCandidate* best = engine.best();
            ASSERT_NE(nullptr, best);
            EXPECT_EQ(1, published.laneDataValid) << i;
            EXPECT_EQ(0u, published.laneDataSource) << i;
            // A lane of the lane group of the candidate's link.
            const int link = vpdrive::RoadNetwork::linkNumber(best->segmentID.toGlobalLinkId());
            EXPECT_EQ(vpdrive::RoadLanes::roadFeatureOf(link), published.roadFeatureId) << i;
            EXPECT_EQ(vpdrive::RoadNetwork::link(link).lanes, published.NumberOfLanes) << i;
            EXPECT_LT(published.LaneIndex, published.NumberOfLanes) << i;
        } else {
            ++unmatched;
            EXPECT_EQ(sd.laneDataSource, published.laneDataSource) << i;
            EXPECT_EQ(sd.LaneIndex, published.LaneIndex) << i;
        }
    }
    EXPECT_GE(matched, 5);
    EXPECT_GE(unmatched, 1);
    // The lane query's ids name each link's segment of the lane model: tile, road feature (the
    // link), lane group and the direction along the digitisation.
    const std::vector<zel::nav::sdk::positioning::lanematching::core::dlm::Segment*> segments =
        processor->controller().getSegments();
    ASSERT_FALSE(segments.empty());
    for (const auto* segment : segments) {
        const int link = vpdrive::RoadLanes::linkOfFeature(segment->roadFeatureId);
        ASSERT_NE(0, link);
        const uint64_t id = uint64_t{vpdrive::RoadLanes::kTile} * 100000000u + static_cast<uint64_t>(link) * 100000u +
                            vpdrive::RoadLanes::kLaneGroup * 100u + 1000u;
        EXPECT_EQ(id, segment->id) << link;
    }
}
