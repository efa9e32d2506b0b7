// The release tag of the vehicle platform stand-in, as the application's banner names it.
#pragma once

namespace vo {

inline constexpr const char* kPlatformReleaseTag = "velmor-standin-1.0";

}  // namespace vo
