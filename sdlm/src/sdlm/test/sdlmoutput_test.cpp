// The lane data of a cycle and the logs of its end: the lane position in the map list, the lane
// pictures, the camera line, the validity of the lane data, the distance on the link and the
// consistency and lane-data lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "sdlmfixture.h"

using namespace sdlmtest;

namespace {

/// A controller whose current result is lane `lane` of a set of the lane groups.
void choose(SdLmController& c, const SegmentLaneGroup& set, uint8_t lane)
{
    // Puts a result in place without search or matching. The order matters: acceptResult takes its
    // lane from the list that fillLaneResults has just built, and at() throws if the set has no
    // such lane.
    c.laneGroupSets = {set};
    c.laneResultBuilder.fillLaneResults(c, set);
    c.acceptResult(c.laneResults.at(lane));
}

TEST(SdLmOutput, TheMapLaneIndexIsTheSecondPositionOfTheLaneGroupsId)
{
    struct Case {
        std::vector<uint16_t> mapIds;
        uint8_t index;
    };
    // The chosen lane 1 has id 2. In {4, 2, 2, 5} its second occurrence is at index 2; in {4, 2,
    // 5} there is only one, so its index 1 is used; {4, 5} lacks the id and gives 255; {2, 2, 2}
    // gives 1, the second and not the last.
    const Case cases[] = {{{4, 2, 2, 5}, 2}, {{4, 2, 5}, 1}, {{4, 5}, 255}, {{2, 2, 2}, 1}};
    for (const Case& k : cases) {
        SegmentLaneGroup set = laneGroupSet(1, 1, 0, 10000, {laneGroup(1), laneGroup(2)});
        // Only the map list is replaced. The lane results still come from mergedLanes with ids 1
        // and 2, which is why {4, 5} finds nothing.
        set.lanes.clear();
        for (uint16_t id : k.mapIds) {
            set.lanes.push_back(laneGroup(id));
        }
        Scene scene({set});
        choose(scene.controller, set, 1);
        EXPECT_EQ(k.index, scene.controller.getMapLaneIndex());
    }
}

TEST(SdLmOutput, LanePicturesOfOneToFiveLaneGroupsEndAtOneWidth)
{
    for (int n = 1; n <= 5; ++n) {
        Scene scene;
        choose(scene.controller, laneGroupSet(1, 1, 0, 10000, drivableLanes(n)), 0);
        const std::string picture = scene.controller.drawLanePicture(1);
        // A lane adds six characters to the first boundary, so one lane takes 7 and gets 31
        // spaces, while two take 13 and get 25. Both end at 38.
        EXPECT_EQ(38u, picture.size()) << n;
        EXPECT_EQ(":  X  :", picture.substr(0, 7)) << n;
    }
    Scene scene;
    // The picture runs from right to left: first the right boundary of lane 0 (type 0), then the
    // left boundary of each lane (types 4 and 3). The right boundary of the second group is not
    // drawn. Padding depends on the number of lanes, not on the text, so the two-character symbol
    // makes this picture 39 wide.
    choose(scene.controller, laneGroupSet(1, 1, 0, 10000, {laneGroup(1, 0, {}, 4, 0), laneGroup(2, 0, {}, 3)}), 1);
    EXPECT_EQ("\\     |:  X  |" + std::string(25, ' '), scene.controller.drawLanePicture(1));
    // Index 255 stands for no lane, and then not even the padding is returned.
    scene.controller.currentResult.laneIndex = 255;
    EXPECT_EQ("", scene.controller.drawLanePicture(0));
}

TEST(SdLmOutput, TheMarkingSymbols)
{
    // Symbols are one or two characters wide and several types share one, so a picture cannot be
    // turned back into types. Type 25, the value in reset lane data, shows as "?".
    const std::pair<uint8_t, const char*> symbols[] = {
        {0, "\\"}, {1, ":"}, {2, "||"}, {3, "|"}, {4, "|:"}, {5, ":|"}, {6, ":"}, {7, "#"}, {8, ":"}, {9, "::"},
        {10, "x"}, {11, "]"}, {22, "]"}, {23, "d"}, {24, "]"}, {25, "?"}, {26, "d"}, {255, "d"}};
    for (const auto& s : symbols) {
        EXPECT_EQ(s.second, markingSymbol(s.first)) << int{s.first};
    }
}

TEST(SdLmOutput, TheCameraLineShowsTheDrivablePictureReversed)
{
    Scene scene;
    SdLmController& c = scene.controller;
    c.timestamp = 55;
    choose(c, laneGroupSet(1, 1, 0, 10000, {laneGroup(1, 0, {}, 4, 5)}), 0);
    c.cameraLaneFlags.lastMessage = cameraMessage(9, {0, 1, 1, 0}).m_msg;
    c.cameraLaneFlags.shiftLeft = 1;
    SdlmLines lines;
    c.logCameraMarkings();
    std::string drivable = c.drawLanePicture(1);
    EXPECT_EQ(":|  X  |:" + std::string(31, ' '), drivable);
    // Lane pictures start at the right edge, so the log reverses them to read from left to right
    // like the camera markings. Every character is reversed, so "|:" turns into ":|" and the
    // padding moves to the front.
    std::reverse(drivable.begin(), drivable.end());
    EXPECT_EQ((std::vector<std::string>{"TimeStamp: 55   CamMarkingsRes:    " +
                                        SdCameraLaneDetector::drawMarkings(c.cameraLaneFlags.lastMessage) +
                                        "                 LineMarkingsRes:    " + drivable + std::string(11, ' ') +
                                        "FULL_MATCH     Shift Left"}),
              lines.of("sdk.pos.sdlanematching"));

    c.state = SDLM_MAP_BASED_MATCH;
    // The last camera message stays set, yet a map-based cycle prints 51 spaces in its place,
    // because the camera did not contribute to the result.
    c.cameraLaneFlags.shiftLeft = 0;
    // A second capture holds only what is logged from here on, while the first one also keeps
    // receiving lines.
    SdlmLines mapBased;
    c.logCameraMarkings();
    EXPECT_EQ((std::vector<std::string>{"TimeStamp: 55   CamMarkingsRes:    " + std::string(51, ' ') +
                                        "                 LineMarkingsRes:    " + drivable + std::string(11, ' ') +
                                        "MAP_BASED_MATCH       "}),
              mapBased.of("sdk.pos.sdlanematching"));
}

TEST(SdLmOutput, AFillerWithoutStartToEndFillsTheLaneFieldsButNotTheirValidity)
{
    // Direction 0 together with the filler flag is the combination under test; the other sets in
    // this file use direction 1.
    SegmentLaneGroup set = laneGroupSet(1, 0, 0, 10000, drivableLanes(2));
    set.fillerFlag = 1;
    Scene scene({set});
    SdLmController& c = scene.controller;
    choose(c, set, 1);
    SdlmLines lines;
    c.finishCycle();
    const CandidateLaneData r = c.getResult();
    EXPECT_EQ(0, r.laneDataValid);
    EXPECT_EQ(1, r.LaneIndex);
    // Source 1 tells a result from the reset value 2, so the lane fields were filled even though
    // laneDataValid stays 0.
    EXPECT_EQ(1u, r.laneDataSource);
    EXPECT_EQ(2, r.NumberOfLanes);
    // The lane-data line is written for valid lane data only.
    EXPECT_EQ(0u, lines.count("SDLaneMatchedCandidate"));
}

TEST(SdLmOutput, TheDistanceOnTheLinkFollowsItsDigitisation)
{
    Scene scene;
    SdLmController& c = scene.controller;
    // Node 1 is the link's start, so the distance from the left node is used as it is.
    EXPECT_EQ(5000, c.distTravelledOnLink().getCount());
    scene.segment.node1IsLinkStart = 0;
    c.poCandidate.DistFromLeftNode = 1234;
    // With the link digitised the other way, the distance counts from the far end: 10000 - 1234 =
    // 8766.
    EXPECT_EQ(10000 - 1234, c.distTravelledOnLink().getCount());
    // A candidate without a segment has no length to measure against and gives 0 instead of
    // reading through the null pointer.
    c.poCandidate.segment = nullptr;
    EXPECT_EQ(0, c.distTravelledOnLink().getCount());
}

TEST(SdLmOutput, ARangeErrorAtTheEndOfTheCycleIsCaughtAndLeavesNoLaneData)
{
    const SegmentLaneGroup set = laneGroupSet(1, 1, 0, 10000, drivableLanes(2));
    Scene scene({set});
    SdLmController& c = scene.controller;
    choose(c, set, 1);
    scene.segment.node1IsLinkStart = 0;
    scene.segment.length = 2000000000;
    // The sum of 2001000000 still fits an int32_t, so it is the range check of the distance type
    // that throws, not an integer overflow.
    c.poCandidate.DistFromLeftNode = -1000000;  // 2000000000 + 1000000 cm from the link's start
    SdlmLines lines;
    c.finishCycle();
    const std::vector<std::string> caught = lines.of("sdk.pos.sdlanematching.exception");
    ASSERT_EQ(1u, caught.size());
    EXPECT_EQ(0u, caught[0].find("SdLmController::finishCycle() "));
    EXPECT_EQ(0, c.getResult().laneDataValid);
    // The copy kept for the next cycle is invalid too, so that cycle does not compare itself with
    // half-filled lane data.
    EXPECT_EQ(0, c.previousLaneData.laneDataValid);
}

TEST(SdLmOutput, TheLaneDataAndConsistencyLinesCharacterForCharacter)
{
    SegmentLaneGroup set = laneGroupSet(1, 1, 0, 10000, drivableLanes(3));
    set.roadFeature.domainId.setValid(true);
    Scene scene({set});
    SdLmController& c = scene.controller;
    c.timestamp = 808;
    PLOutCandidate candidate = c.poCandidate;
    candidate.position[0] = 1000000;  // 10 degrees
    candidate.position[1] = 4500000;  // 45 degrees
    c.setPOCandidate(candidate);
    choose(c, set, 2);
    // The consistency check needs valid lane data from the cycle before. Lane 2 of 3 equals the
    // new result, yet a line is expected, because the previous result is not marked as related.
    c.previousLaneData.laneDataValid = 1;
    c.previousLaneData.NumberOfLanes = 3;
    c.previousLaneData.LaneIndex = 2;
    SdlmLines lines;
    c.finishCycle();
    std::ostringstream id;
    // Ids and coordinates are formatted by the same stream operators as in the log, so only the
    // fixed text around them is tied to this test.
    id << set.roadFeature;
    const CandidateLaneData r = c.getResult();
    std::ostringstream lat;
    std::ostringstream lon;
    lat << r.position.getLatitudeInDegrees();
    lon << r.position.getLongitudeInDegrees();
    // Both log lines share this part; it stops before "cm" because their endings differ.
    const std::string fields = "| (LaneGroupId: 0) | (StartToEnd: 1) | ( LaneIndex: 2 ) | (NumberOfLanes: 3 ) | "
                               "(DistTravelledOnLane: 0 cm) | (DistTravelledOnLink: 5000";
    EXPECT_EQ((std::vector<std::string>{"SDLMConsistency in SDLM: " + id.str() + " | ((lat, lon : " + lat.str() + ", " +
                                        lon.str() + " ) | (Heading: 90 ) | " + fields +
                                        "cm) | FeatureReferenced : 0 )."}),
              lines.of("sdk.pos.sdlmConsistency"));
    const std::vector<std::string> matching = lines.of("sdk.pos.sdlanematching");
    // Four lines are expected in a fixed order; the one at index 2 is counted but its text is not
    // compared here.
    ASSERT_EQ(4u, matching.size());
    // Lane 2 is the third cell from the right edge. Map list and drivable list are equal in this
    // set, so both pictures match.
    EXPECT_EQ("TimeStamp : 808        Actual Map DB Result:     :     :     :  X  :" + std::string(19, ' '),
              matching[0]);
    EXPECT_EQ("TimeStamp : 808        Drivable lanes Result:    :     :     :  X  :" + std::string(19, ' '),
              matching[1]);
    EXPECT_EQ("SDLaneMatchedCandidate CandidateLaneData: ((lat, lon :" + lat.str() + ", " + lon.str() +
                  " ) | (Heading: 90 ) | " + id.str() + fields + "cm) ).",
              matching[3]);
    EXPECT_EQ(1, r.laneDataValid);
    EXPECT_EQ(1, r.linkFlagClear);
    EXPECT_DOUBLE_EQ(1.0, r.probability);
    EXPECT_EQ(3u, r.laneCount);
    EXPECT_EQ(kDashed, r.firstElementType);
    EXPECT_EQ(r.laneDataValid, c.previousLaneData.laneDataValid);

    // Neighbouring lanes of a related result write no consistency line.
    c.previousResultRelated = 1;
    // Started after finishCycle so that the line checked above is not in it.
    SdlmLines quiet;
    c.logConsistency();
    EXPECT_TRUE(quiet.of("sdk.pos.sdlmConsistency").empty());
}

}  // namespace
