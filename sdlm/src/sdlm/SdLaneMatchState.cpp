// SdLaneMatchState: the state texts.
#include "sdlm/SdLaneMatchState.h"

namespace {

// Looks up log texts by state number, so the table order must follow the enum; slot 3 is
// SDLM_RESET.
const char* const kStateTexts[] = {"INVALID", "FAILED_NO_MAP", "MAP_BASED_MATCH", "INVALID", "FULL_MATCH_POSSIBLE",
                                   "FULL_MATCH"};

}  // namespace

std::string getStateText(uint32_t ui32State)
{
    // A negative state arrives as a huge unsigned number and gets the first text.
    return ui32State < sizeof kStateTexts / sizeof kStateTexts[0] ? kStateTexts[ui32State] : kStateTexts[0];
}
