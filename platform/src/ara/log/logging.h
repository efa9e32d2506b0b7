// Process-wide entry points of the platform log: initialisation, contexts and the default context.
#pragma once

#include "ara/log/common.h"
#include "ara/log/log_stream.h"
#include "ara/log/logger.h"

#include <string>

namespace ara::log {

/// Context id of the application's default context.
extern const char* const kDefaultContextId;

/// Names the application in every record and sets the level threshold. Records made before it
/// are accepted and carry an empty application id.
void InitLogging(std::string appId, std::string appDescription, LogLevel appDefaultLogLevel,
                 LogMode logMode, std::string directoryPath);

/// The context with this id, created on first use; the reference stays valid until the process ends.
Logger& CreateLogger(std::string contextId, std::string contextDescription);

/// Statements in the application's default context.
LogStream LogFatal();
LogStream LogError();
LogStream LogWarn();
LogStream LogInfo();
LogStream LogDebug();
LogStream LogVerbose();

}  // namespace ara::log
