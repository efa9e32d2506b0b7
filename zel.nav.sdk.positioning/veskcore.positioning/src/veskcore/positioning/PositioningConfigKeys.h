// The wide-string key names of the positioning configuration, in their fixed order.
#pragma once

#include <cstddef>

namespace veskcore::PositioningConfigKeys {

// Other code picks a name by its position, so a new name inserted anywhere but at the end shifts
// the later ones and breaks the position constants below.
constexpr const wchar_t* kNames[] = {
    L"VeskPositioningConfig", L"ConfigFile", L"RuntimeFile", L"BackupRuntimeFile", L"DILSourceFile",
    L"DILTargetFile", L"RawSourceFile", L"RawTargetFile", L"RecordingFilePrefix", L"DiagnosticsFile",
    L"TimerIntervalMillis", L"SensorTimeoutMillis", L"RuntimeInfoSaveIntervalMillis", L"PositioningToolMode",
    L"IsRecordDILFileEnabled", L"RecordDILFileMaxSize", L"IsRecordRawFileEnabled", L"IsSaveRuntimeFileEnabled",
    L"IsLoadRuntimeFileEnabled", L"IsSaveDiagnosticsFileEnabled", L"IsDebugLoggingEnabled",
    L"InitialDILPlaybackStartPoint", L"ForceGPSOnlyCalcSettings", L"HDOP", L"Distance", L"FixType",
    L"IsOSPriority", L"Value", L"ThreadName", L"CalculationThread", L"PublishingThread", L"SensorManagerThread",
    L"LIVE", L"PLAYBACK_DIL", L"PLAYBACK_RAW",
};
// Follows the table by itself: the 35 names listed give 35, with valid positions 0 to 34.
constexpr std::size_t kCount = sizeof(kNames) / sizeof(kNames[0]);

/// Positions of the names that are used.
constexpr std::size_t kConfigName = 0;
// Counting from 0, position 29 is CalculationThread; PublishingThread and SensorManagerThread
// follow at 30 and 31.
constexpr std::size_t kFirstThreadName = 29;

}  // namespace veskcore::PositioningConfigKeys
