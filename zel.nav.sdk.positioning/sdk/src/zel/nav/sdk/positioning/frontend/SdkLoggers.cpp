// The loggers of the SDK front end.
#include "zel/nav/sdk/positioning/frontend/SdkLoggers.h"

namespace zel::nav::sdk::positioning {

// Each function returns a reference to its own function-local static, so a logger is built on the
// first call, even when several threads make that call at once, and static initialisers elsewhere
// can log without depending on initialisation order.
const zel::common::logging::Logger& positioningLogger()
{
    static const zel::common::logging::Logger logger("sdk.Positioning");
    return logger;
}

const zel::common::logging::Logger& sensorInputLogger()
{
    static const zel::common::logging::Logger logger("sdk.pos");
    return logger;
}

const zel::common::logging::Logger& satelliteTraceLogger()
{
    static const zel::common::logging::Logger logger("sdk.pos.src");
    return logger;
}

const zel::common::logging::Logger& sdkLogger()
{
    static const zel::common::logging::Logger logger("zel.nav.sdk.positioning");
    return logger;
}

}  // namespace zel::nav::sdk::positioning
