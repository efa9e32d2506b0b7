// SdLmController: the lane data of a cycle for the map matcher, the lane pictures and the logs of
// the end of a cycle, a failed initial detection and a link without lane groups.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "sdlm/SdLmController.h"
#include "sdlm/SdLmLoggers.h"
#include "zel/nav/middleware/interface/types/geo/GeoPosition.h"
#include "zel/nav/middleware/interface/types/routing/GlobalLinkId.h"
#include "zel/pos/vp/segment/vpplsegmentrecord.h"

using zel::common::logging::LogLevel;
using zel::common::units::Distance;

namespace {

// Turns the result of a cycle into the lane data for the map matcher and writes the log lines
// about it. updateCandidateLaneData fills a local record from the candidate and, if a lane was
// matched, from currentResult, then stores it in laneData. The consistency, camera and candidate
// logs run after it and read that record, the previous one or the current result. Lane pictures
// are plain text, built from the marking symbols and padded so that the log columns line up.
const char* const kOpUpdate = "updateCandidateLaneData";
const char* const kTxtTimeStampSpaced = "TimeStamp : ";
const char* const kTxtMapResult = "        Actual Map DB Result:     ";
const char* const kTxtDrivableResult = "        Drivable lanes Result:    ";
const char* const kTxtConsistency = "SDLMConsistency in SDLM: ";
const char* const kTxtCandidate = "SDLaneMatchedCandidate CandidateLaneData: ((lat, lon :";
const char* const kTxtCamRes = "   CamMarkingsRes:    ";
const char* const kTxtLineRes = "                 LineMarkingsRes:    ";
const char* const kTxtShiftLeft = "     Shift Left";
const char* const kTxtShiftRight = "     Shift Right";
const char* const kTxtNoShift = "       ";
const char* const kTxtInitialFailed = "SDLM: logInitialResultfailed ";
const char* const kTxtCameraLanes = " Camera Detected Lanes  ";
const char* const kTxtDrivableLanes = " Drivable Lanes: ";
const char* const kTxtInitialFailedLine = "FAILED_SD_LANEMATCH in Initial Detection";
const char* const kTxtFailedNoMap = "FAILED_NO_MAP";
const char* const kTxtNoLaneGroups = "SDLM: logFailedNoMap No Extended lane Groups found for link: ";

constexpr int64_t kGeoUnitsPerFixed = 119304647111;
constexpr int64_t kGeoUnitsDivisor = 1000000000;
// The heading is multiplied by this when stored and divided by it again when logged.
constexpr int32_t kMilli = 1000;
/// The camera picture of a map-based cycle.
constexpr size_t kCameraPictureWidth = 51;
constexpr size_t kStateGap = 11;

/// Symbols of an element's marking type, by type byte.
struct SymbolRange {
    // Both ends are inclusive.
    uint8_t first;
    uint8_t last;
    const char* symbol;
};
// The ranges cover 0 to 255 without a gap, so a new symbol means splitting a range. Symbols are
// one or two characters wide, which affects the width of a picture.
const SymbolRange kMarkingSymbols[] = {
    {0, 0, "\\"}, {1, 1, ":"},   {2, 2, "||"},  {3, 3, "|"},   {4, 4, "|:"}, {5, 5, ":|"},   {6, 6, ":"},
    {7, 7, "#"},  {8, 8, ":"},   {9, 9, "::"},  {10, 10, "x"}, {11, 22, "]"}, {23, 23, "d"}, {24, 24, "]"},
    {25, 25, "?"}, {26, 255, "d"},
};
/// Blanks after a picture of n lane groups (index n), so that pictures end at one width.
const size_t kPicturePadding[] = {0, 31, 25, 19, 13, 7};

// Scales by 119.304647111 in 64-bit integers, multiplying first to keep the fraction, then
// truncates toward zero: 100000 becomes 11930464. The result fits an int32_t for inputs up to
// 18000000 in magnitude, which gives 2147483647.
int32_t toGeoUnits(int32_t i32Fixed)
{
    return static_cast<int32_t>(static_cast<int64_t>(i32Fixed) * kGeoUnitsPerFixed / kGeoUnitsDivisor);
}

}  // namespace

std::string markingSymbol(uint8_t ui8Type)
{
    for (const SymbolRange& r : kMarkingSymbols) {
        if (ui8Type >= r.first && ui8Type <= r.last) {
            return r.symbol;
        }
    }
    // Reached only if an edit leaves a gap in the table.
    return "d";
}

void SdLmController::updateCandidateLaneData()
{
    // Built afresh, so nothing of the last cycle's lane carries over when there is no result;
    // position and heading are set either way.
    CandidateLaneData data;
    data.position = zel::nav::middleware::interface::types::GeoPosition(toGeoUnits(poCandidate.position[1]),
                                                                         toGeoUnits(poCandidate.position[0]));
    data.Heading = zel::common::units::Angle(poCandidate.HeadingFromFL * kMilli);
    data.positionDistance = Distance(0);
    data.positionValid = 1;
    if (hasResult != 0) {
        const SdLaneMatchResult result = currentResult;
        const SegmentLaneGroup& set = result.laneGroupSet;
        const std::vector<SdLaneElement> first = result.laneGroup.getFirstElements();
        const std::vector<SdLaneElement> second = result.laneGroup.getSecondElements();
        // The front() calls below need both lists filled. If one is empty, a warning is logged and
        // the record keeps only position and heading.
        if (!first.empty() && !second.empty()) {
            const bool bReferenced = set.referenceFlag != 0;
            // Direction and feature must come from the same side: both from the referenced feature
            // or both from the set itself.
            data.StartToEnd = bReferenced ? set.referenceDirection : set.direction;
            data.roadFeatureId = bReferenced ? set.referencedFeature : set.roadFeature;
            // Must be set before drawLanePicture(0), which marks this index.
            mapLaneIndex = getMapLaneIndex();
            data.LaneIndex = mapLaneIndex;
            const std::string mapPicture = drawLanePicture(0);
            const std::string drivablePicture = drawLanePicture(1);
            sdlm::logLine(sdlm::matchingLogger(), LogLevel::Info, [&](std::ostream& out) {
                out << kTxtTimeStampSpaced << timestamp << kTxtMapResult << mapPicture;
            });
            sdlm::logLine(sdlm::matchingLogger(), LogLevel::Info, [&](std::ostream& out) {
                out << kTxtTimeStampSpaced << timestamp << kTxtDrivableResult << drivablePicture;
            });
            if (poCandidate.segment != nullptr && poCandidate.segment->attr29 == 0) {
                data.linkFlagClear = 1;
            }
            // Invalid only for a filler set with direction 0. The set's own direction counts here,
            // even when StartToEnd came from the reference.
            data.laneDataValid = set.fillerFlag != 0 && set.direction == 0 ? 0 : 1;
            data.laneDataSource = CandidateLaneData::kSourceLaneResult;
            data.probability = 1.0;
            data.laneCount = result.laneGroup.getNumLanes();
            data.firstElementType = first.front().getType();
            data.secondElementType = second.front().getType();
            // Counts the map list, the same list that LaneIndex points into.
            data.NumberOfLanes = static_cast<uint8_t>(mapListOf(set).size());
            data.DistTravelledOnLink = distTravelledOnLink();
            data.DistTravelledOnLane = Distance(0);
        } else {
            sdlm::logEmptyContainer(kOpUpdate);
        }
    }
    laneData = data;
}

Distance SdLmController::distTravelledOnLink() const
{
    const PLSegment* pSegment = poCandidate.segment;
    if (pSegment == nullptr) {
        return Distance(0);
    }
    const Distance fromLeft(poCandidate.DistFromLeftNode);
    // The candidate's distance runs from the left node. With a length of 10000 and a distance of
    // 3000, the result is 3000 if node 1 starts the link and 7000 if not.
    return pSegment->node1IsLinkStart != 0 ? fromLeft : Distance(pSegment->length) - fromLeft;
}

uint8_t SdLmController::getMapLaneIndex() const
{
    std::vector<uint8_t> positions;
    uint8_t ui8Position = 0;
    for (const SdLaneGroup& group : mapListOf(currentResult.laneGroupSet)) {
        if (group.getId() == currentResult.laneGroup.getId()) {
            positions.push_back(ui8Position);
        }
        ++ui8Position;
    }
    // An id may occur more than once in the map list, and then the second position wins: ids 4, 7,
    // 7, 9 with current id 7 give 2. A single match gives its own position, no match kNoLane.
    if (positions.size() >= 2) {
        return positions[1];
    }
    return positions.empty() ? SdLaneMatchResult::kNoLane : positions[0];
}

std::string SdLmController::drawLanePicture(int iList) const
{
    if (!currentResult.hasLane()) {
        return {};
    }
    const SegmentLaneGroup& set = currentResult.laneGroupSet;
    const std::vector<SdLaneGroup>& groups = iList == 0 ? mapListOf(set) : laneGroupsOf(set);
    // Each list has its own index: the map list uses mapLaneIndex, so getMapLaneIndex must have
    // run for this result, while the lane groups use the matcher's laneIndex.
    const uint8_t ui8Marked = iList == 0 ? mapLaneIndex : currentResult.laneIndex;
    std::string picture;
    for (size_t i = 0; i < groups.size(); ++i) {
        // Only the first group draws its second-side border; each group then adds its first-side
        // border, so a border between neighbours appears once. Two groups with type 1 borders and
        // index 1 give ":     :  X  :".
        if (i == 0) {
            const std::vector<SdLaneElement> second = groups[i].getSecondElements();
            if (!second.empty()) {
                picture += markingSymbol(second.front().getType());
            }
        }
        picture += i == ui8Marked ? "  X  " : "     ";
        const std::vector<SdLaneElement> first = groups[i].getFirstElements();
        if (!first.empty()) {
            picture += markingSymbol(first.front().getType());
        }
    }
    // With one-character symbols n groups take 6n + 1 characters, so 2 groups give 13 + 25 = 38
    // and 5 give 31 + 7 = 38. Six or more groups get no padding.
    if (groups.size() < sizeof kPicturePadding / sizeof kPicturePadding[0]) {
        picture.append(kPicturePadding[groups.size()], ' ');
    }
    return picture;
}

void SdLmController::logConsistency() const
{
    // A comparison needs a valid lane in both cycles.
    if (laneData.laneDataValid == 0 || previousLaneData.laneDataValid == 0) {
        return;
    }
    const bool bReferenced = previousResult.laneGroupSet.referenceFlag != 0;
    // Only the value 1 is told apart; any two other values count as equal.
    const bool bStartToEndDiffers = (laneData.StartToEnd == 1) != (previousLaneData.StartToEnd == 1);
    // Read as signed, so 255 counts as -1 and a change from 255 to 0 is a step of 1, which is not
    // reported.
    const int iLaneStep = static_cast<int8_t>(laneData.LaneIndex) - static_cast<int8_t>(previousLaneData.LaneIndex);
    if ((previousResultRelated == 0 && successorLanesUsed == 0) || bStartToEndDiffers || bReferenced ||
        laneData.NumberOfLanes != previousLaneData.NumberOfLanes || std::abs(iLaneStep) > 1) {
        sdlm::logLine(sdlm::consistencyLogger(), LogLevel::Info,
                      [&](std::ostream& out) { printConsistencyLine(out, kTxtConsistency, laneData, bReferenced); });
    }
}

void SdLmController::logCameraMarkings() const
{
    const std::string camera = state == SDLM_MAP_BASED_MATCH
                                   ? std::string(kCameraPictureWidth, ' ')
                                   : SdCameraLaneDetector::drawMarkings(cameraLaneFlags.lastMessage);
    std::string drivable = drawLanePicture(1);
    // Turns the lane order round. The padding moves to the front, and a two-character symbol is
    // mirrored as well: "|:" becomes ":|".
    std::reverse(drivable.begin(), drivable.end());
    // A left shift takes precedence if both flags are set.
    const char* pszShift = cameraLaneFlags.shiftLeft != 0    ? kTxtShiftLeft
                           : cameraLaneFlags.shiftRight != 0 ? kTxtShiftRight
                                                             : kTxtNoShift;
    sdlm::logLine(sdlm::matchingLogger(), LogLevel::Info, [&](std::ostream& out) {
        out << sdlm::kTxtTimeStamp << timestamp << kTxtCamRes << camera << kTxtLineRes << drivable
            << std::string(kStateGap, ' ') << getStateText(static_cast<uint32_t>(state)) << pszShift;
    });
}

void SdLmController::logCandidateLaneData(const CandidateLaneData& data) const
{
    // Cycles without a valid lane write no candidate line.
    if (data.laneDataValid == 0) {
        return;
    }
    sdlm::logLine(sdlm::matchingLogger(), LogLevel::Info, [&](std::ostream& out) {
        out << kTxtCandidate << data.position.getLatitudeInDegrees() << ", " << data.position.getLongitudeInDegrees()
            << " ) | (Heading: " << data.Heading.getCount() / kMilli << " ) | " << data.roadFeatureId;
        printLaneFields(out, data);
        out << "cm) ).";
    });
}

void SdLmController::logInitialResultfailed() const
{
    sdlm::logLine(sdlm::matchingLogger(), LogLevel::Info, [&](std::ostream& out) {
        // The cast makes the stream print a number even if the field is a byte-sized type.
        out << kTxtInitialFailed << static_cast<int32_t>(cameraLaneFlags.lanesSeen) << kTxtCameraLanes
            << laneResultCount << kTxtDrivableLanes;
    });
    sdlm::logLine(sdlm::matchingLogger(), LogLevel::Info, [](std::ostream& out) { out << kTxtInitialFailedLine; });
}

void SdLmController::logFailedNoMap() const
{
    sdlm::logLine(sdlm::matchingLogger(), LogLevel::Info, [](std::ostream& out) { out << kTxtFailedNoMap; });
    // Without a segment the link id is derived from the candidate's segment id, so the line can
    // still name a link.
    const zel::nav::middleware::interface::types::routing::GlobalLinkId link =
        poCandidate.segment != nullptr ? poCandidate.segment->linkId : poCandidate.segmentID.toGlobalLinkId();
    sdlm::logLine(sdlm::matchingLogger(), LogLevel::Info,
                  [&](std::ostream& out) { out << kTxtNoLaneGroups << link; });
}

bool SdLmController::isLaneJump() const
{
    // Uses the same signed step as logConsistency: 0 to 2 is a jump, 1 to 2 is not. Once
    // finishCycle has copied laneData, both indices are equal and the step is 0.
    return std::abs(static_cast<int8_t>(laneData.LaneIndex) - static_cast<int8_t>(previousLaneData.LaneIndex)) > 1;
}

bool SdLmController::isValidLaneIndex(uint8_t ui8Index, uint64_t ui64Count)
{
    return ui8Index != SdLaneMatchResult::kNoLane && ui64Count - 1u >= ui8Index;
}
