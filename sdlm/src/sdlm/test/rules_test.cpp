// The lane decisions, one row per rule example: initial detection by lane count, the map-based
// match and the tracking of a previous result; the failure line of a rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "sdlmfixture.h"

using namespace sdlmtest;

namespace {

// Runs the lane matcher on small scenes and compares the chosen lane, state, penalty and log lines
// with a table. For each row the test builds lane results first, then sets the previous result and
// the camera flags, and finally calls the one step the row names. The remaining tests call matcher
// methods directly to check the road feature in a failure line and what happens when a lane index
// lies outside the list.
enum class Step { Initial, MapBased, Track };

// One example: the fields down to step are the input, those after it are what the step must leave
// behind.
struct Row {
    const char* name;
    int lanes;
    // Sets just the flags the example depends on; the others keep the values of a new scene.
    std::function<void(CameraLaneFlags&)> camera;
    bool hadResult;
    // 255 in rows without a previous result. It may lie past the end of the list, as lane 4 does
    // on a three-lane road.
    uint8_t previousLane;
    // Steers tracking: with 5 a new detection is tried first, with 0 the previous lane is carried
    // on.
    int32_t previousPenalty;
    Step step;
    uint8_t lane;        ///< 255: no decision
    // SDLM_RESET in the rows where no lane is chosen.
    int32_t state;
    int32_t penalty;     ///< of the current result when a lane was chosen
    // Compared as a prefix, so a failure line can stop before the road feature id.
    const char* line;    ///< a line the step writes, or null
};

// Marks both ego lines as present but gives them no type; a row that needs solid or dashed adds
// it.
void bothEgo(CameraLaneFlags& f)
{
    f.egoLeftPresent = 1;
    f.egoRightPresent = 1;
}

// Lane indexes start at 0. Map-based matching of previous lane 4 on three lanes ends at the last
// index, 2, with penalty 5. Tracking from penalty 5 takes the new detection if there is one,
// giving lane 1 and penalty 0, and otherwise stays on lane 0 with penalty 5. A shift to the left
// on the last lane, 2 of three, stays at 2.
const Row kRows[] = {
    {"two lanes, both ego lines dashed", 2,
     [](CameraLaneFlags& f) { bothEgo(f); f.egoLeftDashed = f.egoRightDashed = 1; }, false, 255, 0, Step::Initial, 1,
     SDLM_FULL_MATCH, 0, nullptr},
    {"two lanes, ego-right solid, ego-left dashed", 2,
     [](CameraLaneFlags& f) { bothEgo(f); f.egoRightSolid = f.egoLeftDashed = 1; }, false, 255, 0, Step::Initial, 0,
     SDLM_FULL_MATCH, 0, nullptr},
    {"three drivable, dashed left, solid right", 3,
     [](CameraLaneFlags& f) { f.egoLeftPresent = 1; f.egoLeftDashed = f.egoRightSolid = 1; }, false, 255, 0,
     Step::Initial, 1, SDLM_FULL_MATCH, 5, nullptr},
    {"four lanes, one seen, previous lane 2", 4, [](CameraLaneFlags& f) { f.lanesSeen = 1; }, true, 2, 0, Step::Initial,
     2, SDLM_FULL_MATCH, 10, "sdk.pos.sdlanematching|Insufficient Camera Lines"},
    {"four lanes, three seen, ego-left solid, previous 3, shift left", 4,
     [](CameraLaneFlags& f) { bothEgo(f); f.lanesSeen = 3; f.egoLeftSolid = f.shiftLeft = 1; }, true, 3, 0,
     Step::Initial, 3, SDLM_FULL_MATCH, 0, nullptr},
    {"five drivable, three seen, both outer dashed", 5,
     [](CameraLaneFlags& f) { f.lanesSeen = 3; f.outerLeftDashed = f.outerRightDashed = 1; }, false, 255, 0,
     Step::Initial, 2, SDLM_FULL_MATCH, 10, nullptr},
    {"six drivable", 6, [](CameraLaneFlags& f) { bothEgo(f); f.lanesSeen = 3; }, false, 255, 0, Step::Initial, 255,
     SDLM_RESET, 0, nullptr},
    {"three lanes and no line type", 3, [](CameraLaneFlags&) {}, false, 255, 0, Step::Initial, 255, SDLM_RESET, 0,
     "sdk.pos.sdlanematching|321 SDMatch Failed in :performMatchForThreeLanes in RoadFeatureId : "},
    {"map-based with a shorter list", 3, [](CameraLaneFlags&) {}, true, 4, 0, Step::MapBased, 2, SDLM_MAP_BASED_MATCH,
     5, nullptr},
    {"map-based without a previous result", 3, [](CameraLaneFlags&) {}, false, 255, 0, Step::MapBased, 255, SDLM_RESET,
     0, "sdk.pos.sdlanematching|No previous result Available for Map_Only_Match"},
    {"tracking after a result with penalty 5", 2,
     [](CameraLaneFlags& f) { bothEgo(f); f.egoLeftDashed = f.egoRightDashed = 1; }, true, 0, 5, Step::Track, 1,
     SDLM_FULL_MATCH, 0, "sdk.pos.sdlanematching|TimeStamp: 321 Previous result has high penalty"},
    {"tracking with penalty 5 when the detection fails", 3, [](CameraLaneFlags&) {}, true, 0, 5, Step::Track, 0,
     SDLM_FULL_MATCH, 5, "sdk.pos.sdlanematching|TimeStamp: 321 Previous result has high penalty"},
    {"tracking after penalty 0 keeps the lane", 3, [](CameraLaneFlags& f) { bothEgo(f); f.egoLeftSolid = 1; }, true, 1,
     0, Step::Track, 1, SDLM_FULL_MATCH, 0, nullptr},
    {"tracking with shift left on the last lane", 3, [](CameraLaneFlags& f) { f.shiftLeft = 1; }, true, 2, 0,
     Step::Track, 2, SDLM_FULL_MATCH, 0, nullptr},
};

TEST(SdLaneRules, EveryExampleOfTheRules)
{
    for (const Row& row : kRows) {
        const SegmentLaneGroup set = laneGroupSet(100, 1, 0, 10000, drivableLanes(row.lanes));
        // A new scene per row keeps results, flags and state of one example out of the next.
        Scene scene({set});
        SdLmController& c = scene.controller;
        // This number reappears in the expected lines, so the two must be changed together.
        c.timestamp = 321;
        c.laneGroupSets = {set};
        ASSERT_TRUE(c.laneResultBuilder.fillLaneResults(c, set)) << row.name;
        c.hadResult = row.hadResult ? 1 : 0;
        if (row.hadResult) {
            // A previous lane beyond the list borrows the last result: for lane 4 on three lanes
            // this copies index 2.
            c.previousResult = c.laneResults.at(std::min<size_t>(row.previousLane, c.laneResults.size() - 1));
            // Set after the copy, which would otherwise leave index 2 in place of the 4 that the
            // row asks for.
            c.previousResult.laneIndex = row.previousLane;
            c.previousResult.penalty = row.previousPenalty;
        }
        row.camera(c.cameraLaneFlags);
        // Created after the setup, so the lines it holds come from the step under test.
        SdlmLines lines;
        bool bChosen = false;
        switch (row.step) {
        case Step::Initial:
            bChosen = c.laneMatcher.findInitialLane(c);
            break;
        case Step::MapBased:
            bChosen = c.laneMatcher.matchMapBased(c);
            break;
        case Step::Track:
            bChosen = c.laneMatcher.trackResult(c);
            break;
        }
        EXPECT_EQ(row.lane != 255, bChosen) << row.name;
        // Holds without a decision too: the current result then has index 255.
        EXPECT_EQ(row.lane, c.currentResult.laneIndex) << row.name;
        EXPECT_EQ(row.state, c.state) << row.name;
        EXPECT_EQ(row.lane != 255 ? 1 : 0, c.hasResult) << row.name;
        if (row.lane != 255) {
            EXPECT_EQ(row.penalty, c.currentResult.penalty) << row.name;
        }
        if (row.line != nullptr) {
            // These entries have the form channel|text, unlike those from of(), which carry the
            // text alone.
            const std::vector<std::string> all = lines.lines();
            const std::string wanted = row.line;
            EXPECT_TRUE(std::any_of(all.begin(), all.end(),
                                    [&](const std::string& l) { return l.compare(0, wanted.size(), wanted) == 0; }))
                << row.name;
        }
    }
}

TEST(SdLaneRules, TheFailureLineNamesTheFirstDrivableLanesRoadFeature)
{
    SegmentLaneGroup set = laneGroupSet(100, 1, 0, 10000, drivableLanes(3));
    // Makes this id differ from a default one, so the two halves of the test expect different
    // texts.
    set.roadFeature.domainId.setValid(true);
    Scene scene({set});
    SdLmController& c = scene.controller;
    c.timestamp = 321;
    ASSERT_TRUE(c.laneResultBuilder.fillLaneResults(c, set));
    SdlmLines lines;
    // No camera flag is set, so the three-lane rule finds no line type to decide on and writes its
    // failure line.
    EXPECT_FALSE(c.laneMatcher.performMatchForThreeLanes(c, c.cameraLaneFlags, c.laneResults).hasLane());
    std::ostringstream id;
    id << set.roadFeature;
    EXPECT_EQ((std::vector<std::string>{"321 SDMatch Failed in :performMatchForThreeLanes in RoadFeatureId : " +
                                        id.str()}),
              lines.of("sdk.pos.sdlanematching"));

    // No drivable lane: the invalid id.
    for (SdLaneMatchResult& r : c.laneResults) {
        SdLaneTypeRecord notDrivable{};
        // Type 1 is not usable; 0 and 4 are the values that pass isUsableRangeType.
        notDrivable[0] = 1;
        r.laneGroup.setRangeType(notDrivable);
    }
    // A second collector starts empty, so the failure line of the first half does not appear in
    // the comparison.
    SdlmLines none;
    EXPECT_FALSE(c.laneMatcher.performMatchForTwoLanes(c, c.cameraLaneFlags, c.laneResults).hasLane());
    std::ostringstream invalid;
    invalid << zel::nav::middleware::interface::types::common::GlobalRoadFeatureId();
    EXPECT_EQ((std::vector<std::string>{"321 SDMatch Failed in :performMatchForTwoLanes in RoadFeatureId : " +
                                        invalid.str()}),
              none.of("sdk.pos.sdlanematching"));
}

TEST(SdLaneRules, AListAccessOutsideTheListIsAnOutOfRangeError)
{
    Scene scene;
    SdLmController& c = scene.controller;
    c.hadResult = 1;
    // Index 0 is the smallest there is, and even that lies outside an empty list.
    c.previousResult.laneIndex = 0;
    // No lane results although a previous result exists: the map-based match indexes the empty list.
    EXPECT_THROW(c.laneMatcher.matchMapBased(c), std::out_of_range);
    SdlmLines lines;
    // The controller's own method catches the exception, returns false and writes one line to the
    // exception channel.
    EXPECT_FALSE(c.mapBasedMatch());
    ASSERT_EQ(1u, lines.of("sdk.pos.sdlanematching.exception").size());
    // Position 0 means the line begins with the method name; a missing name gives npos and fails
    // as well.
    EXPECT_EQ(0u, lines.of("sdk.pos.sdlanematching.exception")[0].find("SdLmController::mapBasedMatch() "));
}

}  // namespace
