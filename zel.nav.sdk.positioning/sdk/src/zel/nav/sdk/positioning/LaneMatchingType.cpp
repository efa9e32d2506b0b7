// The process-wide lane-processing flags.
#include "zel/nav/sdk/positioning/LaneMatchingType.h"

namespace zel::nav::sdk::positioning {

std::atomic<uint16_t> LaneMatchingType{0};

}  // namespace zel::nav::sdk::positioning
