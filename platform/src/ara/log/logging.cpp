/*
 * Offers the log as free functions over the process-wide core. Contexts come from the core, and
 * the level functions start a statement in one default context that is fetched once and then
 * reused.
 */
#include "ara/log/logging.h"

#include "ara/log/detail/core.h"

namespace ara::log {

const char* const kDefaultContextId = "DFLT";

namespace {
Logger& defaultContext()
{
    // Made at the first call, not at program start, so other static initialisers may already log.
    // The language makes this first call thread-safe.
    static Logger& context = CreateLogger(kDefaultContextId, "default context");
    return context;
}
}  // namespace

void InitLogging(std::string appId, std::string /*appDescription*/, LogLevel appDefaultLogLevel,
                 LogMode /*logMode*/, std::string /*directoryPath*/)
{
    detail::Core::instance().init(std::move(appId), appDefaultLogLevel);
}

Logger& CreateLogger(std::string contextId, std::string contextDescription)
{
    return detail::Core::instance().context(contextId, contextDescription);
}

LogStream LogFatal() { return defaultContext().LogFatal(); }
LogStream LogError() { return defaultContext().LogError(); }
LogStream LogWarn() { return defaultContext().LogWarn(); }
LogStream LogInfo() { return defaultContext().LogInfo(); }
LogStream LogDebug() { return defaultContext().LogDebug(); }
LogStream LogVerbose() { return defaultContext().LogVerbose(); }

}  // namespace ara::log
