// The version banner that the process logs at its start: the edition, the required and provided
// interfaces and their versions.
#pragma once

#include <string>
#include <vector>

namespace pos_process {

inline constexpr const char* kEditionText = "KIRO1_RDX_POS_VANTA_EU_X0106.0000.0000_E";

/// The pieces of each banner line, in order; each line is one log statement.
std::vector<std::vector<std::string>> startBannerLines();

/// Logs the banner at level Info in the default context.
void logStartBanner();

}  // namespace pos_process
