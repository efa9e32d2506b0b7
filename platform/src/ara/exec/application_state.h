// The application's own states as it reports them to execution management.
#pragma once

#include <cstdint>

namespace ara::exec {

enum class ApplicationState : std::uint8_t {
    kRunning = 0,
    kTerminating = 1,
};

/// Name of a state as it appears in the log and the state file ("kRunning", "kTerminating");
/// "unknown" for any other value.
const char* applicationStateName(ApplicationState state) noexcept;

}  // namespace ara::exec
