// The SD lane-matching cycle: off road, no camera, the map-based threshold, the count of map-based
// cycles, failed tracking, an exception in the search; the inputs and their observer.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "sdlmfixture.h"

using namespace sdlmtest;

namespace {

// Runs matching cycles on small scenes and checks the state, the result fields and the log lines
// they leave. A Scene supplies an on-road candidate; a test then sets camera messages, plants a
// previous result by hand where tracking needs one, and calls runCycle or single steps of it.
// SdlmLines has to be created before the call whose lines are read, and these two names select the
// logger from its common list. Message texts are compared literally, so rewording a log line
// breaks tests here.
const char* const kMatching = "sdk.pos.sdlanematching";
const char* const kException = "sdk.pos.sdlanematching.exception";

// The marked messages come first, with timestamps from 10; the unmarked ones follow from 100. Type
// 7 is given to the two ego lines of an unmarked message, which cameraMessage leaves not present,
// so such a message has line types but no usable line.
std::vector<zel::pos::vp::CameraSensorMessage> messages(int marked, int unmarked)
{
    std::vector<zel::pos::vp::CameraSensorMessage> m;
    for (int i = 0; i < marked; ++i) {
        m.push_back(cameraMessage(static_cast<uint32_t>(10 + i), {1, 2, 2, 1}));
    }
    for (int i = 0; i < unmarked; ++i) {
        m.push_back(cameraMessage(static_cast<uint32_t>(100 + i), {0, 7, 7, 0}));
    }
    return m;
}

// Compares whole messages, whereas SdlmLines::count accepts the text anywhere within a message.
size_t countOf(const std::vector<std::string>& lines, const std::string& text)
{
    size_t n = 0;
    for (const std::string& l : lines) {
        n += l == text ? 1 : 0;
    }
    return n;
}

TEST(SdLmCycle, AnOffRoadCandidateEndsTheCycleWithItsPositionOnly)
{
    Scene scene({laneGroupSet(100, 1, 0, 10000, drivableLanes(2))});
    SdLmController& c = scene.controller;
    PLOutCandidate candidate = c.poCandidate;
    candidate.state = 2;
    c.setPOCandidate(candidate);
    // A marked message is supplied so that the missing result can only come from the candidate's
    // state, not from an absent camera.
    c.setCameraLines(messages(1, 0));
    SdlmLines lines;
    c.runCycle();
    EXPECT_EQ(1u, countOf(lines.of(kMatching), "Best Lane Matched Candidate is OffRoad"));
    EXPECT_EQ(SDLM_INVALID, c.state);
    EXPECT_EQ(0, c.hasResult);
    EXPECT_TRUE(c.laneGroupSets.empty());
    const CandidateLaneData r = c.getResult();
    EXPECT_EQ(1, r.positionValid);
    EXPECT_EQ(0, r.laneDataValid);
    EXPECT_EQ(255, r.LaneIndex);
    EXPECT_EQ(2u, r.laneDataSource);
    // The scene's heading of 90 comes back as 90000, so the count is in thousandths of the
    // candidate's unit.
    EXPECT_EQ(90000, r.Heading.getCount());
}

TEST(SdLmCycle, WithoutCameraMessagesNoMatchingStepRuns)
{
    Scene scene({laneGroupSet(100, 1, 0, 10000, drivableLanes(2))});
    SdLmController& c = scene.controller;
    // Set beforehand so that the 0 expected below proves that the cycle clears it.
    c.hasResult = 1;
    c.setCameraLines({});
    c.runCycle();
    EXPECT_EQ(SDLM_INVALID, c.state);
    EXPECT_EQ(0, c.hasResult);
    // The map side still ran before the cycle stopped: one set was found and its two lanes gave
    // two lane results.
    EXPECT_EQ(1u, c.laneGroupSets.size());
    EXPECT_EQ(2, c.laneResultCount);
}

TEST(SdLmCycle, TwelveMessagesWithoutMarkingMakeTheCycleMapBased)
{
    // The two values sit on either side of the threshold: 11 unmarked messages still allow a full
    // match, 12 do not.
    for (int unmarked : {11, 12}) {
        Scene scene;
        SdLmController& c = scene.controller;
        c.setCameraLines(messages(1, unmarked));
        // The steps are called one by one because a whole runCycle would go on to matching and
        // change the state read here.
        c.prepareCycle();
        c.findLaneChangeUsingCamData();
        EXPECT_EQ(unmarked == 11 ? SDLM_FULL_MATCH_POSSIBLE : SDLM_MAP_BASED_MATCH, c.state) << unmarked;
        // Code 2 at aLines[0] is the ego-left line of the marked message; an unmarked one would
        // give 7. The message kept is therefore the last one with markings, not the newest.
        EXPECT_EQ(2u, c.cameraLaneFlags.lastMessage.aLines[0].ui8Code2) << unmarked;
    }
}

TEST(SdLmCycle, MoreThanTenMapBasedCyclesStartAFullMatchAfresh)
{
    // Two lanes; the camera sees a solid right and a dashed left line: the initial detection
    // chooses the right lane 0, tracking keeps the previous lane 1.
    for (int8_t counted : {int8_t{11}, int8_t{10}}) {
        const SegmentLaneGroup set = laneGroupSet(100, 1, 0, 10000, drivableLanes(2));
        Scene scene({set});
        SdLmController& c = scene.controller;
        c.laneResultBuilder.fillLaneResults(c, set);
        // Plants lane 1 as the outcome of an earlier cycle. Together with hasResult and the state
        // it is what prepareCycle moves into the previous-cycle fields, from which tracking
        // starts.
        c.currentResult = c.laneResults.at(1);
        c.currentResult.penalty = 0;
        c.hasResult = 1;
        c.state = SDLM_MAP_BASED_MATCH;
        c.mapBasedCycles = counted;
        c.setCameraLines({cameraMessage(1, {0, 2, 1, 0})});
        c.runCycle();
        // The limit is exclusive: a count of 11 drops the previous lane and detects lane 0, while
        // a count of 10 still tracks lane 1.
        EXPECT_EQ(counted == 11 ? 0 : 1, c.currentResult.laneIndex) << int{counted};
        EXPECT_EQ(SDLM_FULL_MATCH, c.state) << int{counted};
        // Either way the cycle ends in a full match, which sets the count back to 0.
        EXPECT_EQ(0, c.mapBasedCycles) << int{counted};
    }
}

TEST(SdLmCycle, TheMapBasedCountStopsAt127)
{
    const SegmentLaneGroup set = laneGroupSet(100, 1, 0, 10000, drivableLanes(2));
    Scene scene({set});
    SdLmController& c = scene.controller;
    // Three more map-based cycles would make 129, beyond the int8_t maximum, so the count has to
    // stay at 127 rather than wrap to a negative value and fall below the limit of ten.
    c.mapBasedCycles = 126;
    for (int i = 0; i < 3; ++i) {
        c.setCameraLines(messages(0, 12));
        c.runCycle();
    }
    EXPECT_EQ(127, c.mapBasedCycles);
    EXPECT_EQ(SDLM_RESET, c.state);  // no previous result for the map-based match
}

TEST(SdLmCycle, FailedTrackingIsLoggedAndLeavesTheControllerReset)
{
    const SegmentLaneGroup set = laneGroupSet(100, 1, 0, 10000, drivableLanes(2));
    Scene scene({set});
    SdLmController& c = scene.controller;
    c.laneResultBuilder.fillLaneResults(c, set);
    c.currentResult = c.laneResults.at(1);
    c.currentResult.laneIndex = 7;  // beyond the list: nothing to track in the same set
    c.hasResult = 1;
    c.setCameraLines({cameraMessage(1, {0, 2, 2, 0})});
    SdlmLines lines;
    c.runCycle();
    EXPECT_EQ(1u, countOf(lines.of(kMatching), "FAILED_SD_LANEMATCH in TrackLaneMatchResult"));
    EXPECT_EQ(SDLM_RESET, c.state);
    EXPECT_EQ(0, c.hasResult);
    // A failed tracking does not lead to a failed initial detection in the same cycle; the reset
    // state is what the next cycle starts from.
    EXPECT_EQ(0u, lines.count("FAILED_SD_LANEMATCH in Initial Detection"));
}

TEST(SdLmCycle, AnExceptionInTheSearchIsLoggedAndIsNotAMissingMap)
{
    Scene scene({laneGroupSet(100, 1, 0, 10000, drivableLanes(2))});
    SdLmController& c = scene.controller;
    PLOutCandidate candidate = c.poCandidate;
    candidate.DistFromLeftNode = INT32_MAX;  // beyond the range of a distance
    c.setPOCandidate(candidate);
    c.setCameraLines(messages(1, 0));
    SdlmLines lines;
    c.runCycle();
    const std::vector<std::string> caught = lines.of(kException);
    ASSERT_EQ(1u, caught.size());
    // A position of 0 means that the line starts with the function name; the size check below then
    // requires some exception text after it.
    EXPECT_EQ(0u, caught[0].find("SdLmController::findLaneGroupsBasedOnPOCand() "));
    EXPECT_GT(caught[0].size(), std::string("SdLmController::findLaneGroupsBasedOnPOCand() ").size());
    // The list of sets is empty here just as it is without a map, so emptiness alone must not
    // decide for SDLM_FAILED_NO_MAP.
    EXPECT_NE(SDLM_FAILED_NO_MAP, c.state);
    EXPECT_TRUE(c.laneGroupSets.empty());
    EXPECT_EQ(0u, lines.count("FAILED_NO_MAP"));
}

TEST(SdLmCycle, StateTexts)
{
    const char* const texts[] = {"INVALID", "FAILED_NO_MAP", "MAP_BASED_MATCH", "INVALID", "FULL_MATCH_POSSIBLE",
                                 "FULL_MATCH", "INVALID"};
    // Values 0, 3 and 6 have no text of their own and read INVALID, as does the largest uint32_t
    // below, so no value may index past a table.
    for (uint32_t s = 0; s < 7; ++s) {
        EXPECT_EQ(texts[s], getStateText(s));
    }
    EXPECT_EQ("INVALID", getStateText(0xFFFFFFFFu));
}

TEST(SdLmCycle, PrepareAndResetMoveAndClearTheResults)
{
    const SegmentLaneGroup set = laneGroupSet(100, 1, 0, 10000, drivableLanes(2));
    Scene scene({set});
    SdLmController& c = scene.controller;
    c.laneResultBuilder.fillLaneResults(c, set);
    // Accepting makes lane 1 the current result and sets SDLM_FULL_MATCH, which prepareCycle then
    // moves to previousResult and previousState.
    c.acceptResult(c.laneResults.at(1));
    c.prepareCycle();
    EXPECT_EQ(1, c.hadResult);
    EXPECT_EQ(0, c.hasResult);
    EXPECT_EQ(1, c.previousResult.laneIndex);
    EXPECT_EQ(255, c.currentResult.laneIndex);
    EXPECT_EQ(SDLM_FULL_MATCH, c.previousState);

    c.acceptResult(c.laneResults.at(0));
    // Resetting drops the current result only: previousResult keeps lane 1 from prepareCycle, and
    // the two lane results stay in their list.
    c.resetResult();
    EXPECT_EQ(SDLM_RESET, c.state);
    EXPECT_EQ(255, c.currentResult.laneIndex);
    EXPECT_EQ(1, c.previousResult.laneIndex);
    EXPECT_EQ(2u, c.laneResults.size());
}

// The unnamed namespace gives this class internal linkage, so another test file can define a
// Recorder of its own in the same program.
class Recorder : public ISdLmCallObserver {
public:
    Recorder() { SdLmController::setCallObserver(this); }
    ~Recorder() override { SdLmController::setCallObserver(nullptr); }
    void onSdLmCall(const char* pszOperation, uint32_t ui32Value) override
    {
        calls.push_back(std::string(pszOperation) + ":" + std::to_string(ui32Value));
    }
    std::vector<std::string> calls;
};

TEST(SdLmCycle, TheInputsAreCopiesAndTheObserverSeesThemInOrder)
{
    Recorder recorder;
    SdLmController controller;
    controller.setTimestamp(10);
    std::vector<zel::pos::vp::CameraSensorMessage> frames(2);
    frames[1].m_msg.ui32TimeStamp = 99;
    controller.setCameraLines(frames);
    controller.runCycle();
    EXPECT_EQ((std::vector<std::string>{"setTimestamp:10", "setCameraLines:2", "runCycle:10"}), recorder.calls);
    frames.clear();
    // Both messages are still there after runCycle, so a cycle does not use up its camera input.
    ASSERT_EQ(2u, controller.getCameraLines().size());
    EXPECT_EQ(99u, controller.getCameraLines()[1].getTimeStamp());
}

}  // namespace
