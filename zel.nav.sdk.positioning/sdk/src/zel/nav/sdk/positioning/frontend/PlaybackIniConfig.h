// The start preset of the positioning configuration and its update from the lane-processing
// file and the playback mode file.
#pragma once

#include <string>

#include "veskcore/positioning/PositioningConfig.h"

namespace zel::nav::sdk::positioning {

/// Where the two files are looked for.
struct ModeCheckFiles {
    static constexpr const char* kDefaultModeFile = "/run/nav/pos/vpmode.ini";
    static constexpr const char* kDefaultLaneFile = "/var/lib/nav/pos/laneprocessing.ini";

    std::string modeFile = kDefaultModeFile;
    std::string laneFile = kDefaultLaneFile;
};

/// ConfigFile "vp.ini", mode LIVE, interval 1000 ms, runtime saving, DIL recording and the extra
/// flag on; every other field keeps its value.
void applyStartPreset(veskcore::PositioningConfig& config);

/// The timer interval of a playback: 100 to 5000 ms, 1000 when absent.
veskcore::Uint32 clampPlaybackInterval(bool bPresent, veskcore::Sint32 valueMs);

/// Applies the start preset, then the lane-processing file (only while the lane-matching type is
/// 0), then the mode file at pModeFile (none when null). True when the lane file had its key or,
/// with a mode file of entries, when its playback section was taken with its interval;
/// *pModeRequested (when given) tells the latter alone. Files that are not regular files of this
/// user or root, or that others may write, are ignored with a warning.
bool updateConfigPerPlaybackIniFile(veskcore::PositioningConfig& config, const char* pModeFile,
                                    const std::string& laneFile = ModeCheckFiles::kDefaultLaneFile,
                                    bool* pModeRequested = nullptr);

}  // namespace zel::nav::sdk::positioning
