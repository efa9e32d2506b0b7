// Fuzz target: outside text as the mode file and as the lane-processing file. The configuration
// ends in a known mode with an interval of 100 to 5000 ms, and nothing crashes.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "zel/nav/sdk/positioning/LaneMatchingType.h"
#include "zel/nav/sdk/positioning/frontend/PlaybackIniConfig.h"

namespace {

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

/// One private file per process, rewritten for every input.
const std::string& inputFile()
{
    static const std::string path = "/tmp/sdk_mode_fuzz_" + std::to_string(::getpid()) + ".ini";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace zel::nav::sdk::positioning;
    const std::string& path = inputFile();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ::chmod(path.c_str(), 0600);

    veskcore::PositioningConfig config;
    setLaneMatchingType(0);
    updateConfigPerPlaybackIniFile(config, path.c_str(), path);
    const veskcore::Uint32 mode = config.getPositioningToolMode();
    check(mode == veskcore::kModeLive || mode == veskcore::kModePlaybackDIL || mode == veskcore::kModePlaybackNMEA);
    if (mode != veskcore::kModeLive) {
        check(config.getTimerIntervalMillis() >= 100 && config.getTimerIntervalMillis() <= 5000);
        check(!config.isSaveRuntimeFileEnabled());
    }
    return 0;
}
