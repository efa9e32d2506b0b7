/*
 * Sets the default settings, guards the indexed setters and checks a configuration before use. The
 * setters accept values unchecked, so an unknown mode or a missing source file shows up only in
 * validate. That method looks the mode up in a table of playback sources, tests the file the entry
 * names and then looks for the engine configuration file where the mode needs one. The forced
 * GPS-only rule is a small table too, matched entry by entry against a sample.
 */
#include "veskcore/positioning/PositioningConfig.h"

#include "veskcore/positioning/Error.h"
#include "veskcore/positioning/PositioningConfigKeys.h"
#include "veskcore/positioning/PositioningErrorInfo.h"
#include "veskcore/positioning/ReportSite.h"
#include "veskcore/positioning/VeskFile.h"

namespace veskcore {

namespace {

constexpr ReportSite kSourceMissing{2, 188};
constexpr ReportSite kUnsupportedMode{2, 205};
constexpr ReportSite kConfigFileMissing{2, 216};

const wchar_t* const kUnsupportedModeText = L"Unsupported positioning mode";
const wchar_t* const kReadingConfigurationText = L"reading configuration";

constexpr Uint32 kDefaultTimerIntervalMillis = 1000;
constexpr Sint32 kDefaultRuntimeInfoSaveIntervalMillis = 10000;
// 50,331,648 in decimal; the class has no setter for it.
constexpr Uint32 kDefaultRecordDILFileMaxSize = 0x03000000;
constexpr ThreadFlags kDefaultThreadFlags{false, 10};
constexpr Uint32 kDefaultThreadPriority = 10;

// Two entries per fix type: the looser HDOP limit (10000) demands a larger distance than the
// tighter one (3000).
const ForceGPSOnlyCalcSetting kDefaultForceGPSOnly[PositioningConfig::kForceGPSOnlyCount] = {
    {2, 10000, 80000},
    {3, 10000, 40000},
    {2, 3000, 50000},
    {3, 3000, 25000},
};

/// The playback modes: which source file each one needs and the text of its report.
struct PlaybackSource {
    Uint32 mode;
    // A pointer to the getter, so the static table needs no object and the path is read from the
    // configuration under test.
    std::wstring (PositioningConfig::*source)() const;
    const wchar_t* text;
    bool needsConfigFile;
};

// Live mode is absent because it has no source file. NMEA playback shares the DIL source file
// setting but, unlike DIL playback, needs the configuration file.
const PlaybackSource kPlaybackSources[] = {
    {kModePlaybackDIL, &PositioningConfig::getDILSourceFile, L"DIL playback", false},
    {kModePlaybackRaw, &PositioningConfig::getRawSourceFile, L"Raw playback", true},
    {kModePlaybackNMEA, &PositioningConfig::getDILSourceFile, L"NMEA playback", true},
};

bool fileExists(const std::wstring& path)
{
    return VeskFile(path).exists();
}

/// Playback sources are read as files: a directory, device or pipe is no source.
bool isPlaybackSource(const std::wstring& path)
{
    // A local error object takes what the file check may report, leaving the caller's for
    // validate's own message.
    Error ignored;
    return VeskFile(path).isRegularFile(&ignored);
}

}  // namespace

// File names other than the configuration file start empty, and the three lists get their final
// sizes here; the setters replace elements but never add any.
PositioningConfig::PositioningConfig()
    : m_ConfigFile(L"vp.ini"),
      m_TimerIntervalMillis(kDefaultTimerIntervalMillis),
      m_SensorTimeoutMillis(0),
      m_RuntimeInfoSaveIntervalMillis(kDefaultRuntimeInfoSaveIntervalMillis),
      m_InitialDILPlaybackStartPoint(0),
      m_RecordDILFileMaxSize(kDefaultRecordDILFileMaxSize),
      m_PositioningToolMode(kModeLive),
      m_IsRecordDILFileEnabled(true),
      m_IsRecordRawFileEnabled(false),
      m_IsSaveRuntimeFileEnabled(false),
      m_IsLoadRuntimeFileEnabled(false),
      m_IsSaveDiagnosticsFileEnabled(false),
      m_IsDebugLoggingEnabled(false),
      m_bExtraFlag(true),
      m_DoLoop(false),
      m_ThreadFlags(kThreadCount, kDefaultThreadFlags),
      m_ForceGPSOnlyCalcSettings(std::begin(kDefaultForceGPSOnly), std::end(kDefaultForceGPSOnly)),
      m_ThreadSettings(kThreadCount, ThreadSettings{std::wstring(), false, kDefaultThreadPriority})
{
}

std::wstring PositioningConfig::getName() const
{
    return PositioningConfigKeys::kNames[PositioningConfigKeys::kConfigName];
}

void PositioningConfig::hook1(void*) {}
void PositioningConfig::hook2(void*) {}
void PositioningConfig::hook3(void* pArgument)
{
    // A virtual call, so a subclass that overrides only hook2 also changes hook3.
    hook2(pArgument);
}
void PositioningConfig::hook4(void*) {}

void PositioningConfig::setThreadFlags(std::size_t index, bool flag, Sint32 value)
{
    if (index < m_ThreadFlags.size()) {
        m_ThreadFlags[index] = ThreadFlags{flag, value};
    }
}

void PositioningConfig::setForceGPSOnlyCalcSetting(Uint8 index, const ForceGPSOnlyCalcSetting& entry)
{
    if (index < m_ForceGPSOnlyCalcSettings.size()) {
        m_ForceGPSOnlyCalcSettings[index] = entry;
    }
}

bool PositioningConfig::isForceGPSOnlyCalc(const ForceGPSOnlyCalcSetting& sample) const
{
    for (const ForceGPSOnlyCalcSetting& e : m_ForceGPSOnlyCalcSettings) {
        // All three tests must hold in the same entry, and equal values do not match. With the
        // defaults, a sample of fix type 3, HDOP 2500 and distance 30000 fails the second entry
        // (30000 is not above 40000) but meets the fourth (2500 < 3000, 30000 > 25000). At HDOP
        // 5000 the same distance matches nothing.
        if (e.FixType == sample.FixType && sample.HDOP < e.HDOP && sample.Distance > e.Distance) {
            return true;
        }
    }
    return false;
}

void PositioningConfig::setThreadName(std::size_t index, const std::wstring& name)
{
    if (index < m_ThreadSettings.size()) {
        m_ThreadSettings[index].ThreadName = name;
    }
}

std::wstring PositioningConfig::getThreadName(Sint32 threadType)
{
    // The range check comes before the conversion to size_t, where a negative type would become a
    // huge index.
    if (threadType < kCalculationThread || threadType > kSensorManagerThread) {
        return std::wstring();
    }
    // Relies on the three thread names standing next to each other in kNames, in the order of the
    // enum.
    return PositioningConfigKeys::kNames[PositioningConfigKeys::kFirstThreadName +
                                         static_cast<std::size_t>(threadType)];
}

bool PositioningConfig::validate(Error* pError) const
{
    bool needsConfigFile = m_PositioningToolMode == kModeLive;
    if (m_PositioningToolMode != kModeLive) {
        const PlaybackSource* pSource = nullptr;
        for (const PlaybackSource& s : kPlaybackSources) {
            if (s.mode == m_PositioningToolMode) {
                pSource = &s;
            }
        }
        // Reached for modes such as 0 or 5, which the setter lets through.
        if (pSource == nullptr) {
            reportAt<PositioningErrorInfo>(pError, kUnsupportedMode, 0, nullptr, WStringList{kUnsupportedModeText});
            return false;
        }
        // The parentheses are required: the call operator binds tighter than the member-pointer
        // operator.
        const std::wstring path = (this->*pSource->source)();
        if (!isPlaybackSource(path)) {
            reportAt<PositioningErrorInfo>(pError, kSourceMissing, 0, nullptr, WStringList{path, pSource->text});
            return false;
        }
        needsConfigFile = pSource->needsConfigFile;
    }
    // There is no return here, so a missing configuration file does not fail the check.
    if (needsConfigFile && !fileExists(m_ConfigFile)) {
        reportAt<PositioningErrorInfo>(pError, kConfigFileMissing, 0, nullptr,
                                       WStringList{m_ConfigFile, kReadingConfigurationText});
    }
    // This also wipes the report made just above, so a true result comes with a clear error
    // object.
    if (pError != nullptr) {
        pError->clear();
    }
    return true;
}

}  // namespace veskcore
