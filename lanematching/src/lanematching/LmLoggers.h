// The loggers of HD lane matching.
#pragma once

#include "zel/common/logging/Logger.h"

namespace zel::nav::sdk::positioning::lanematching {

/// "zel.nav.sdk.positioning.lanematching": the lane model and its construction.
const zel::common::logging::Logger& laneMatchingLogger();
/// "zel.nav.sdk.pos.lm": the messages of the lane-matching cycle.
const zel::common::logging::Logger& cycleLogger();
/// "pos.olm.except": the exceptions the lane-matching steps caught.
const zel::common::logging::Logger& exceptionLogger();

}  // namespace zel::nav::sdk::positioning::lanematching
