// The loggers of the SDK front end, each created on first use and kept for the process's life.
#pragma once

#include "zel/common/logging/LogLevel.h"
#include "zel/common/logging/Logger.h"
#include "zel/common/system/TickTime.h"

namespace zel::nav::sdk::positioning {

/// "sdk.Positioning": the component's life cycle.
const zel::common::logging::Logger& positioningLogger();
/// "sdk.pos": the sensor-message listener.
const zel::common::logging::Logger& sensorInputLogger();
/// "sdk.pos.src": the satellite lists in and out of the listener.
const zel::common::logging::Logger& satelliteTraceLogger();
/// "zel.nav.sdk.positioning": result conversion and the fallback timer.
const zel::common::logging::Logger& sdkLogger();

}  // namespace zel::nav::sdk::positioning

/// A line of the listener, the conversion or the timer: the 31-bit millisecond time, a blank and
/// the expression.
#define SDK_TIMED_LOG(logger, level, expression) \
    ZEL_LOG(logger, level, ::zel::common::system::getCurrentTimeMs() << ' ' << expression)
