// The result states' names and predicates and the initial result.
#include "lanematching/LaneMatchRecords.h"

#include <array>

namespace zel::nav::sdk::positioning::lanematching {

namespace {

const char* const kTxtInvalidState = "invalid";

struct StateName {
    int32_t state;
    const char* name;
};

constexpr std::array<StateName, 7> kStateNames = {{
    {FAILED_NO_POSITION_INFO, "FAILED_NO_POSITION_INFO"},
    {FAILED_NO_MAP, "FAILED_NO_MAP"},
    {NO_MATCH_BAD_FIT, "NO_MATCH_BAD_FIT"},
    {NO_MATCH_POOR_PROB, "NO_MATCH_POOR_PROB"},
    {MAP_ONLY_MATCH, "MAP_ONLY_MATCH"},
    {FULL_MATCH, "FULL_MATCH"},
    {CONSTRUCTION_SITE, "CONSTRUCTION_SITE"},
}};

}  // namespace

bool isMatchState(int32_t state) { return state >= NO_MATCH_POOR_PROB && state <= CONSTRUCTION_SITE; }

bool hasPositionState(int32_t state) { return state >= FAILED_NO_MAP && state <= CONSTRUCTION_SITE; }

bool isFailedOrPoorState(int32_t state)
{
    return state == FAILED_NO_POSITION_INFO || state == FAILED_NO_MAP || state == NO_MATCH_POOR_PROB;
}

bool isKnownState(int32_t state) { return state > 2; }

const char* stateName(int32_t state)
{
    for (const StateName& entry : kStateNames) {
        if (entry.state == state) {
            return entry.name;
        }
    }
    return kTxtInvalidState;
}

const LaneMatchResult& initialLaneMatchResult()
{
    static const LaneMatchResult initial{};
    return initial;
}

void clearLanePart(LaneMatchResult& result)
{
    result.index = -1;
    result.laneLongitude = kNaN;
    result.laneLatitude = kNaN;
    result.laneInfo = core::dlm::LaneInfo();
    result.lateralPosition = 0.0;
}

}  // namespace zel::nav::sdk::positioning::lanematching
