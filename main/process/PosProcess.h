// The life of the POS process from its first instruction to its exit code: logging, banner,
// communication runtime, signals, storage, the application object and its run, the teardown.
#pragma once

namespace pos_process {

inline constexpr const char* kStorageName = "POS_Key_Value_Port";
inline constexpr const char* kInstanceSpecifier = "POS__KIRO1_Sys_Adaptive_01_instance1";
/// The exit code when an exception ends the run.
inline constexpr int kUnhandledExceptionExitCode = 104;

/// The process entry; main hands its arguments here and returns the result.
int runPos(int argc, char** argv);

}  // namespace pos_process
