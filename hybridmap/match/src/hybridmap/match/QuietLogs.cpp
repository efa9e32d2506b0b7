#include "hybridmap/match/QuietLogs.h"

#include "zel/common/logging/LoggingManager.h"

namespace hybridmap::match {

namespace {

/// Every logger of the framework without a back end and at level Off.
constexpr const char* kQuietConfiguration = "[logging]\nDefaultLogger = ara Off\n";
/// The framework's configuration when nothing else is configured.
constexpr const char* kDefaultConfiguration = "[logging]\nDefaultLogger = ara Info\n";

}  // namespace

QuietLogs::QuietLogs()
{
    zel::common::logging::LoggingManager::getInstance().configureFromText(kQuietConfiguration);
}

QuietLogs::~QuietLogs()
{
    zel::common::logging::LoggingManager::getInstance().configureFromText(kDefaultConfiguration);
}

}  // namespace hybridmap::match
