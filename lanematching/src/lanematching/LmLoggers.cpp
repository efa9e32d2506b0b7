// The loggers of HD lane matching, made once on first use.
#include "lanematching/LmLoggers.h"

namespace zel::nav::sdk::positioning::lanematching {

const zel::common::logging::Logger& laneMatchingLogger()
{
    static const zel::common::logging::Logger logger("zel.nav.sdk.positioning.lanematching");
    return logger;
}

const zel::common::logging::Logger& cycleLogger()
{
    static const zel::common::logging::Logger logger("zel.nav.sdk.pos.lm");
    return logger;
}

const zel::common::logging::Logger& exceptionLogger()
{
    static const zel::common::logging::Logger logger("pos.olm.except");
    return logger;
}

}  // namespace zel::nav::sdk::positioning::lanematching
