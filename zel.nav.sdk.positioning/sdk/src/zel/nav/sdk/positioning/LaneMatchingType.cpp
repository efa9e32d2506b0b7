// The process-wide lane-processing flags.
#include "zel/nav/sdk/positioning/LaneMatchingType.h"

namespace zel::nav::sdk::positioning {

std::atomic<uint16_t> LaneMatchingType{0};

void setLaneMatchingType(uint16_t value)
{
    LaneMatchingType.store(value);
}

uint16_t getLaneMatchingType()
{
    return LaneMatchingType.load();
}

}  // namespace zel::nav::sdk::positioning
