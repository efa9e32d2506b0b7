// The log texts of a published cycle: the map crossings as lane symbols, the camera crossings as
// marking and colour letters, and the lane message with the state's name.
#include <algorithm>
#include <array>
#include <vector>

#include "lanematching/LmLoggers.h"
#include "lanematching/controller/LaneMatchingController.h"

namespace zel::nav::sdk::positioning::lanematching {

namespace {

using zel::common::logging::LogLevel;

// Pairs a code with the text logged for it. The tables of these are searched from the front, so
// codes have to stay unique within a table: of two entries with the same code only the first would
// be found.
struct Symbol {
    int32_t code;
    const char* text;
};

// The array size has to match the number of entries. A size set too high would leave trailing
// entries with code 0 and a null text, and a look-up of 0 would then return that null pointer
// instead of the fallback.
constexpr std::array<Symbol, 21> kBoundarySymbols = {{
    {1, "\\"}, {2, ":"},  {7, ":"},  {9, ":"},  {3, "!"},  {10, "!"}, {4, "|"},
    {5, ";"},  {6, ";"},  {8, "#"},  {11, "Z"}, {12, "I"}, {15, "I"}, {16, "I"},
    {17, "I"}, {18, "I"}, {19, "I"}, {20, "I"}, {21, "I"}, {13, "l"}, {14, "i"},
}};
constexpr Symbol kBoundaryBracket = {23, "]"};
// Code 4 has no entry and comes out as the unknown-lane text. The texts are three to five
// characters wide, so the columns of successive cycles need not line up.
constexpr std::array<Symbol, 7> kLaneSymbols = {{
    {0, " U "}, {1, "    "}, {2, "  < "}, {3, "  > "}, {5, "  .  "}, {6, "  _  "}, {7, "  -  "},
}};
// Camera codes are numbered differently from the map boundary codes: 1 is a backslash on the map
// but a bar here, so the two tables cannot be exchanged.
constexpr std::array<Symbol, 10> kCameraMarkings = {{
    {0, "\\"}, {1, "|"}, {2, ":"}, {3, ":"}, {4, "]"}, {5, "I"}, {7, "I"}, {6, "l"}, {8, "$"}, {11, "}"},
}};
constexpr std::array<Symbol, 5> kCameraColours = {{{0, "N"}, {1, "W"}, {2, "R"}, {3, "Y"}, {4, "U"}}};

const char* const kTxtUnknownSymbol = "?";
const char* const kTxtUnknownLane = " ? ";
const char* const kTxtVehicle = " @ ";
const char* const kTxtSeparator = "    ";
const char* const kTxtLaneResult = "Lane Result = ";
const char* const kTxtCameraResult = "             Camera Result = ";
const char* const kTxtMatchedOnLane = "Candidate Matched on Lane ";
const char* const kTxtOf = " of ";
const char* const kTxtLanes = " lanes";

template <std::size_t N>
const char* lookUp(const std::array<Symbol, N>& table, int32_t code, const char* other)
{
    const auto it = std::find_if(table.begin(), table.end(), [code](const Symbol& s) { return s.code == code; });
    return it != table.end() ? it->text : other;
}

const char* boundarySymbol(int32_t marking)
{
    return marking == kBoundaryBracket.code ? kBoundaryBracket.text
                                            : lookUp(kBoundarySymbols, marking, kTxtUnknownSymbol);
}

}  // namespace

// Writes only the lanes of the matched segment, in the stored order of the crossings, with one
// boundary symbol between neighbours. For boundary 1, a lane of type 1, boundary 2, the matched
// lane and boundary 4 it appends a backslash, four blanks, a colon, the vehicle mark and a bar. If
// no lane belongs to the matched segment, the text stays empty.
std::string laneText(const LaneMatchDetails& details, const LaneMatchResult& result)
{
    std::string text;
    std::string pending;  // before the first lane: the last symbol; after a lane: the first
    bool started = false;
    bool previousWasLane = false;
    bool skipped = false;
    uint64_t skippedSegment = 0;
    const uint32_t count = std::min<uint32_t>(details.mapCount, LaneMatchDetails::kMapCrossings);
    for (uint32_t i = 0; i < count; ++i) {
        const MapIntersectionInfo& crossing = details.mapCrossings[i];
        if (crossing.kind == MapIntersectionInfo::kBoundary) {
            // Of several boundaries in a row only the first counts, because the flag is cleared
            // after it. Before the first written lane a later run replaces the pending symbol;
            // afterwards the symbol nearest the last written lane is kept.
            if (i == 0 || previousWasLane) {
                if (!started || pending.empty()) {
                    pending = boundarySymbol(crossing.boundaryType);
                }
            }
            previousWasLane = false;
            continue;
        }
        if (crossing.kind != MapIntersectionInfo::kCentreLine) {
            continue;
        }
        previousWasLane = true;
        const uint64_t segment = crossing.laneInfo.segmentId;
        if (segment == result.laneInfo.segmentId) {
            text += pending;
            pending.clear();
            text += crossing.laneInfo.laneId == result.laneInfo.laneId
                        ? kTxtVehicle
                        : lookUp(kLaneSymbols, crossing.laneInfo.laneType, kTxtUnknownLane);
            started = true;
        } else if (!started) {
            // Remembers the last foreign segment seen before the matched one, so that its lanes
            // can be told apart from those of a new segment later in the walk.
            skipped = true;
            skippedSegment = segment;
        } else if (!skipped || segment != skippedSegment) {
            // Lanes of the remembered segment may be interleaved with the matched ones and do not
            // end the walk. With segment 5 matched and lanes from 7, 5, 7, 5, 9, both lanes of 5
            // are written, the second 7 is passed over and 9 stops the loop.
            break;
        }
    }
    if (started) {
        text += pending;
    }
    return text;
}

std::string cameraText(const LaneMatchDetails& details)
{
    const uint32_t count = std::min<uint32_t>(details.bvCount, LaneMatchDetails::kBvCrossings);
    std::vector<BvLineIntersection> crossings(details.bvCrossings.begin(), details.bvCrossings.begin() + count);
    // The vehicle mark is placed by counting crossings from the left, which works only in
    // ascending order of offset. The sort runs on a copy, so the details keep their own order.
    std::stable_sort(crossings.begin(), crossings.end(),
                     [](const BvLineIntersection& a, const BvLineIntersection& b) {
                         return a.lateralOffset < b.lateralOffset;
                     });
    // A crossing at exactly 0.0 counts on neither side. Offsets -1.5, 0.0 and 1.8 give one left
    // and one right, so the mark stands after the first crossing.
    const auto left = std::count_if(crossings.begin(), crossings.end(),
                                    [](const BvLineIntersection& c) { return c.lateralOffset < 0.0; });
    const auto right = std::count_if(crossings.begin(), crossings.end(),
                                     [](const BvLineIntersection& c) { return c.lateralOffset > 0.0; });
    // The crossing after which the vehicle mark stands; 0: in front; -1: none.
    const long markAfter = right >= 1 && left <= 2 ? static_cast<long>(left) : -1;
    std::string text = markAfter == 0 ? kTxtVehicle : "";
    for (std::size_t i = 0; i < crossings.size(); ++i) {
        text += lookUp(kCameraMarkings, crossings[i].markingType, kTxtUnknownSymbol);
        text += lookUp(kCameraColours, crossings[i].colour, kTxtUnknownSymbol);
        if (i + 1 < crossings.size()) {
            // The mark takes the place of a separator. As it needs at least one crossing on the
            // right, its position always lies before the last crossing and is reached by this
            // branch or by the start of the text.
            text += static_cast<long>(i + 1) == markAfter ? kTxtVehicle : kTxtSeparator;
        }
    }
    return text;
}

// The two kinds of state count lanes from opposite ends. With four lanes and index 1, a match
// state gives lane 3 (4 - 1), while another position state gives lane 2 (1 + 1).
std::string laneMessage(int32_t state, uint8_t laneIndex, uint8_t lanes)
{
    int lane = 0;
    if (isMatchState(state)) {
        lane = static_cast<int>(lanes) - static_cast<int>(laneIndex);
    } else if (hasPositionState(state) && laneIndex != CandidateLaneData::kNoLane) {
        lane = static_cast<int>(laneIndex) + 1;
    } else {
        return {};
    }
    return kTxtMatchedOnLane + std::to_string(lane) + kTxtOf + std::to_string(lanes) + kTxtLanes;
}

// Reads the lane index and lane count from m_laneData, so it has to run after publishResult has
// refreshed them for this cycle.
void LaneMatchingController::logCycle() const
{
    const LaneMatchDetails& details = m_frame->details;
    const LaneMatchResult& result = m_frame->result;
    ZEL_LOG(cycleLogger(), LogLevel::Info,
            kTxtLaneResult << laneText(details, result) << kTxtCameraResult << cameraText(details) << '\n');
    const int32_t state = result.state;
    if (hasPositionState(state)) {
        ZEL_LOG(cycleLogger(), LogLevel::Info, laneMessage(state, m_laneData.LaneIndex, m_laneData.NumberOfLanes));
    }
    ZEL_LOG(cycleLogger(), LogLevel::Info, stateName(state));
}

}  // namespace zel::nav::sdk::positioning::lanematching
