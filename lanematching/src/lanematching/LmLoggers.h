// The loggers of HD lane matching.
#pragma once

#include "zel/common/logging/Logger.h"

namespace zel::nav::sdk::positioning::lanematching {

/// "zel.nav.sdk.positioning.lanematching": the lane model and its construction.
const zel::common::logging::Logger& laneMatchingLogger();

}  // namespace zel::nav::sdk::positioning::lanematching
