// The start preset and the update of the configuration from the lane-processing and mode files.
#include "zel/nav/sdk/positioning/frontend/PlaybackIniConfig.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "zel/common/utils/FileUtils.h"
#include "zel/common/utils/IniFile.h"
#include "zel/nav/sdk/positioning/LaneMatchingType.h"
#include "zel/nav/sdk/positioning/frontend/SdkLoggers.h"

namespace zel::nav::sdk::positioning {

namespace {

using zel::common::logging::LogLevel;

constexpr const char* kFunctionName = "updateConfigPerPlaybackIniFile";
constexpr const char* kLaneTypeKey = "LANEMATCHING.LaneMatchingType";
constexpr veskcore::Uint32 kMinIntervalMs = 100;
constexpr veskcore::Uint32 kMaxIntervalMs = 5000;
constexpr veskcore::Uint32 kDefaultIntervalMs = 1000;
constexpr veskcore::Uint32 kPresetIntervalMs = 1000;
constexpr const wchar_t* kPresetConfigFile = L"vp.ini";

/// One playback section of the mode file.
struct PlaybackSection {
    const char* section;
    veskcore::Uint32 mode;
    const char* foundText;
    const char* usedText;
};

constexpr PlaybackSection kDILSection = {"DILPLAYBACK", veskcore::kModePlaybackDIL, "PFile exits",
                                         "updateConfigPerPlaybackIniFile - used vpmode"};
constexpr PlaybackSection kNMEASection = {"NMEAPLAYBACK", veskcore::kModePlaybackNMEA, "PFile NMEA exits",
                                          "updateConfigPerPlaybackIniFile - NMEA - used vpmode"};

/// A settings file counts only when it is a regular file of this user or root that no one else
/// may write; a missing file is no file, an untrusted one is reported once.
bool isTrustedFile(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    const bool bOwner = info.st_uid == ::geteuid() || info.st_uid == 0;
    if (!S_ISREG(info.st_mode) || !bOwner || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        ZEL_LOG(positioningLogger(), LogLevel::Warn,
                kFunctionName << " ignores " << path
                              << ": not a regular file of this user or root, or writable by others");
        return false;
    }
    return true;
}

/// The file's entries; none for a missing, untrusted or empty file.
bool loadTrusted(const std::string& path, zel::common::utils::IniFile& ini)
{
    if (!isTrustedFile(path)) {
        return false;
    }
    ini.load(path);
    return ini.size() > 0;
}

std::wstring widen(const std::string& text)
{
    std::wstring wide;
    wide.reserve(text.size());
    for (const char c : text) {
        wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    }
    return wide;
}

bool applyLaneProcessing(const std::string& laneFile)
{
    zel::common::utils::IniFile ini;
    if (!loadTrusted(laneFile, ini)) {
        return false;
    }
    ZEL_LOG(positioningLogger(), LogLevel::Info, kFunctionName << " LaneActivation Entry");
    ZEL_LOG(positioningLogger(), LogLevel::Info, kFunctionName << " " << laneFile);
    ZEL_LOG(positioningLogger(), LogLevel::Info, "laneIniFile is good");
    veskcore::Sint32 value = 0;
    const bool bPresent = ini.getInt(kLaneTypeKey, value);
    const auto type = static_cast<std::uint16_t>(static_cast<veskcore::Uint32>(value) & 0xFFFF);
    setLaneMatchingType(type);
    if (bPresent) {
        if ((type & LANE_MATCHING_HD) != 0) {
            ZEL_LOG(positioningLogger(), LogLevel::Info, " HDLaneMatching is Active");
        }
        if ((type & LANE_MATCHING_SD) != 0) {
            ZEL_LOG(positioningLogger(), LogLevel::Info, " SDLaneMatching is Active");
        }
    }
    return bPresent;
}

bool applyPlayback(veskcore::PositioningConfig& config, const zel::common::utils::IniFile& ini,
                   const PlaybackSection& section, const std::string& playbackFile)
{
    ZEL_LOG(positioningLogger(), LogLevel::Info, section.foundText);
    if (!zel::common::utils::fileExists(playbackFile)) {
        return false;
    }
    ZEL_LOG(positioningLogger(), LogLevel::Info, "Setup playconf");
    const std::string prefix = std::string(section.section) + ".";
    config.setPositioningToolMode(section.mode);
    config.setRecordDILFileEnabled(false);
    config.setSaveRuntimeFileEnabled(false);
    config.setDILSourceFile(widen(playbackFile));
    veskcore::Sint32 interval = 0;
    const bool bInterval = ini.getInt(prefix + "UpdateTimeMS", interval);
    config.setTimerIntervalMillis(clampPlaybackInterval(bInterval, interval));
    veskcore::Sint32 loop = 0;
    config.setDoLoop(ini.getInt(prefix + "DoLoop", loop) && loop != 0);
    ZEL_LOG(positioningLogger(), LogLevel::Info, section.usedText);
    return bInterval;
}

}  // namespace

void applyStartPreset(veskcore::PositioningConfig& config)
{
    config.setConfigFile(kPresetConfigFile);
    config.setPositioningToolMode(veskcore::kModeLive);
    config.setTimerIntervalMillis(kPresetIntervalMs);
    config.setSaveRuntimeFileEnabled(true);
    config.setRecordDILFileEnabled(true);
    config.setExtraFlag(true);
}

veskcore::Uint32 clampPlaybackInterval(bool bPresent, veskcore::Sint32 valueMs)
{
    if (!bPresent) {
        return kDefaultIntervalMs;
    }
    if (valueMs < static_cast<veskcore::Sint32>(kMinIntervalMs)) {
        return kMinIntervalMs;
    }
    return std::min(static_cast<veskcore::Uint32>(valueMs), kMaxIntervalMs);
}

bool updateConfigPerPlaybackIniFile(veskcore::PositioningConfig& config, const char* pModeFile,
                                    const std::string& laneFile, bool* pModeRequested)
{
    if (pModeRequested != nullptr) {
        *pModeRequested = false;
    }
    applyStartPreset(config);
    const bool bLaneResult = getLaneMatchingType() == 0 && applyLaneProcessing(laneFile);
    if (pModeFile == nullptr) {
        return bLaneResult;
    }
    const std::string modeFile(pModeFile);
    zel::common::utils::IniFile ini;
    if (!loadTrusted(modeFile, ini)) {
        return bLaneResult;
    }
    ZEL_LOG(positioningLogger(), LogLevel::Info, "updateConfigPerPlaybackIniFile - entry");
    ZEL_LOG(positioningLogger(), LogLevel::Info, modeFile);
    ZEL_LOG(positioningLogger(), LogLevel::Info, "IniFile good");

    std::string playbackFile;
    bool bResult = false;
    if (ini.getString(std::string(kDILSection.section) + ".AbsoluteFilePath", playbackFile)) {
        bResult = applyPlayback(config, ini, kDILSection, playbackFile);
    } else if (ini.getString(std::string(kNMEASection.section) + ".AbsoluteFilePath", playbackFile)) {
        bResult = applyPlayback(config, ini, kNMEASection, playbackFile);
    }
    if (pModeRequested != nullptr) {
        *pModeRequested = bResult;
    }
    return bResult;
}

}  // namespace zel::nav::sdk::positioning
