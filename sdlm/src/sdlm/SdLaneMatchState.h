// SdLaneMatchState: the state of one SD lane-matching cycle and its log text.
#pragma once

#include <cstdint>
#include <string>

enum SdLaneMatchState : int32_t {
    SDLM_INVALID = 0,
    SDLM_FAILED_NO_MAP = 1,
    SDLM_MAP_BASED_MATCH = 2,
    SDLM_RESET = 3,  ///< a matching step gave up
    SDLM_FULL_MATCH_POSSIBLE = 4,
    SDLM_FULL_MATCH = 5,
};

/// "INVALID", "FAILED_NO_MAP", "MAP_BASED_MATCH", "FULL_MATCH_POSSIBLE" or "FULL_MATCH"; any
/// value without a text of its own gives "INVALID".
std::string getStateText(uint32_t ui32State);
