// The loggers of SD lane matching, made once on first use.
#include "sdlm/SdLmLoggers.h"

namespace sdlm {

namespace {

// Hands out the three loggers as references to function-local statics, which C++ initialises once,
// on the first call, even with several threads. The references therefore stay valid between calls.
const char* const kTxtEmptyContainer = ": Empty container detected!";

}  // namespace

const zel::common::logging::Logger& matchingLogger()
{
    static const zel::common::logging::Logger logger("sdk.pos.sdlanematching");
    return logger;
}

const zel::common::logging::Logger& exceptionLogger()
{
    static const zel::common::logging::Logger logger("sdk.pos.sdlanematching.exception");
    return logger;
}

const zel::common::logging::Logger& consistencyLogger()
{
    static const zel::common::logging::Logger logger("sdk.pos.sdlmConsistency");
    return logger;
}

// The operation name comes without punctuation, since the text brings its own colon:
// "updateCandidateLaneData: Empty container detected!".
void logEmptyContainer(const char* pszOperation)
{
    logLine(matchingLogger(), zel::common::logging::LogLevel::Warn,
            [&](std::ostream& out) { out << pszOperation << kTxtEmptyContainer; });
}

}  // namespace sdlm
