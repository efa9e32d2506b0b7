// The application's handler of every `dataValuesHash` notification: the adaptation client's read,
// run as a task of its own and waited for, so the binding's handler thread is held meanwhile.
#pragma once

namespace diagDataDistClient {
class diagDataDistClientImpl;
}

namespace zav_params {

inline constexpr const char* kAdaptationReadFailedText = "Reading the adaptation values failed: ";
inline constexpr const char* kAdaptationStartFailedText = "Reading the adaptation values could not start: ";

/// Never throws: a failing read, or a task that cannot start, is logged at Error.
void readAdaptationValues(diagDataDistClient::diagDataDistClientImpl& adaptation) noexcept;

}  // namespace zav_params
