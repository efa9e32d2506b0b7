// The positioning framework's settings: mode, files, intervals, switches, the forced GPS-only rule.
#pragma once

#include <string>
#include <vector>

#include "veskcore/positioning/VeskTypes.h"

namespace veskcore {

// A forward declaration is enough, as validate takes only a pointer.
class Error;

/// Positioning modes of PositioningToolMode.
enum PositioningToolModes : Uint32 {
    // The only mode that needs no playback source; validate looks for the engine configuration
    // file instead.
    kModeLive = 1,
    kModePlaybackDIL = 2,
    kModePlaybackRaw = 3,
    // Reads its input from the DIL source file setting, not from one of its own.
    kModePlaybackNMEA = 4,
};

/// The thread types of the thread settings.
enum PositioningThreadTypes : Sint32 {
    // The values are added to the position of the first thread name, so they must stay consecutive
    // from 0.
    kCalculationThread = 0,
    kPublishingThread = 1,
    kSensorManagerThread = 2,
};

/// One entry of the forced GPS-only rule, and the sample it is tested against.
struct ForceGPSOnlyCalcSetting {
    // Must be equal in entry and sample.
    Uint32 FixType;
    // In an entry this is an exclusive upper limit: 3000 admits a sample of 2999 but not 3000.
    Uint16 HDOP;
    // In an entry this is an exclusive lower limit: 25000 needs a sample of at least 25001.
    Uint32 Distance;
};

// One element per thread index, replaced as a whole by setThreadFlags; the default is false and
// 10.
struct ThreadFlags {
    bool flag;
    Sint32 value;
};

// Only the name can be changed through PositioningConfig; the other two members keep their
// defaults of false and 10.
struct ThreadSettings {
    std::wstring ThreadName;
    bool IsOSPriority;
    Uint32 Value;
};

/// Plain settings, filled through the setters; no lock (written at set-up, read afterwards).
class PositioningConfig {
public:
    // Size of both per-thread lists. A new thread type needs this raised, along with the range
    // check and the name table behind getThreadName.
    static constexpr std::size_t kThreadCount = 3;
    // Also the declared length of the default rule table, so the two change together.
    static constexpr std::size_t kForceGPSOnlyCount = 4;

    PositioningConfig();
    virtual ~PositioningConfig() = default;
    // Every member is a value, so a copy is independent of its source. Declaring the copy
    // operations also suppresses the implicit moves: a moved-from configuration is really copied
    // and keeps its list sizes.
    PositioningConfig(const PositioningConfig&) = default;
    PositioningConfig& operator=(const PositioningConfig&) = default;

    virtual std::wstring getName() const;
    virtual void hook1(void* pArgument);
    virtual void hook2(void* pArgument);
    // Forwards to hook2 by default, while the other hooks do nothing.
    virtual void hook3(void* pArgument);
    virtual void hook4(void* pArgument);

    // The string getters return copies, which stay valid when the setting changes later.
    std::wstring getConfigFile() const { return m_ConfigFile; }
    void setConfigFile(const std::wstring& value) { m_ConfigFile = value; }
    std::wstring getRuntimeFile() const { return m_RuntimeFile; }
    void setRuntimeFile(const std::wstring& value) { m_RuntimeFile = value; }
    std::wstring getBackupRuntimeFile() const { return m_BackupRuntimeFile; }
    void setBackupRuntimeFile(const std::wstring& value) { m_BackupRuntimeFile = value; }
    std::wstring getDILSourceFile() const { return m_DILSourceFile; }
    // Used by both DIL and NMEA playback; in these modes validate requires a regular file here.
    void setDILSourceFile(const std::wstring& value) { m_DILSourceFile = value; }
    std::wstring getDILTargetFile() const { return m_DILTargetFile; }
    void setDILTargetFile(const std::wstring& value) { m_DILTargetFile = value; }
    std::wstring getRawSourceFile() const { return m_RawSourceFile; }
    // Required by validate in raw playback mode only.
    void setRawSourceFile(const std::wstring& value) { m_RawSourceFile = value; }
    std::wstring getRawTargetFile() const { return m_RawTargetFile; }
    void setRawTargetFile(const std::wstring& value) { m_RawTargetFile = value; }
    std::wstring getRecordingFilePrefix() const { return m_RecordingFilePrefix; }
    void setRecordingFilePrefix(const std::wstring& value) { m_RecordingFilePrefix = value; }
    std::wstring getDiagnosticsFile() const { return m_DiagnosticsFile; }
    void setDiagnosticsFile(const std::wstring& value) { m_DiagnosticsFile = value; }

    Uint32 getTimerIntervalMillis() const { return m_TimerIntervalMillis; }
    void setTimerIntervalMillis(Uint32 value) { m_TimerIntervalMillis = value; }
    Sint32 getSensorTimeoutMillis() const { return m_SensorTimeoutMillis; }
    void setSensorTimeoutMillis(Sint32 value) { m_SensorTimeoutMillis = value; }
    Sint32 getRuntimeInfoSaveIntervalMillis() const { return m_RuntimeInfoSaveIntervalMillis; }
    void setRuntimeInfoSaveIntervalMillis(Sint32 value) { m_RuntimeInfoSaveIntervalMillis = value; }
    Uint32 getInitialDILPlaybackStartPoint() const { return m_InitialDILPlaybackStartPoint; }
    void setInitialDILPlaybackStartPoint(Uint32 value) { m_InitialDILPlaybackStartPoint = value; }
    // Read-only: the value comes from the constructor, or from the configuration this one was
    // copied from.
    Uint32 getRecordDILFileMaxSize() const { return m_RecordDILFileMaxSize; }
    Uint32 getPositioningToolMode() const { return m_PositioningToolMode; }
    // Takes any number; an unsupported mode is refused only by validate, so call that after the
    // last change.
    void setPositioningToolMode(Uint32 value) { m_PositioningToolMode = value; }

    bool isRecordDILFileEnabled() const { return m_IsRecordDILFileEnabled; }
    void setRecordDILFileEnabled(bool value) { m_IsRecordDILFileEnabled = value; }
    bool isRecordRawFileEnabled() const { return m_IsRecordRawFileEnabled; }
    void setRecordRawFileEnabled(bool value) { m_IsRecordRawFileEnabled = value; }
    bool isSaveRuntimeFileEnabled() const { return m_IsSaveRuntimeFileEnabled; }
    void setSaveRuntimeFileEnabled(bool value) { m_IsSaveRuntimeFileEnabled = value; }
    bool isLoadRuntimeFileEnabled() const { return m_IsLoadRuntimeFileEnabled; }
    void setLoadRuntimeFileEnabled(bool value) { m_IsLoadRuntimeFileEnabled = value; }
    bool isSaveDiagnosticsFileEnabled() const { return m_IsSaveDiagnosticsFileEnabled; }
    void setSaveDiagnosticsFileEnabled(bool value) { m_IsSaveDiagnosticsFileEnabled = value; }
    bool isDebugLoggingEnabled() const { return m_IsDebugLoggingEnabled; }
    void setDebugLoggingEnabled(bool value) { m_IsDebugLoggingEnabled = value; }
    bool isExtraFlag() const { return m_bExtraFlag; }
    void setExtraFlag(bool value) { m_bExtraFlag = value; }
    bool isDoLoop() const { return m_DoLoop; }
    void setDoLoop(bool value) { m_DoLoop = value; }

    /// index 0 to 2; another index changes nothing.
    void setThreadFlags(std::size_t index, bool flag, Sint32 value);
    // Returns a reference to the member itself: later setThreadFlags calls show through it, and it
    // must not outlive the configuration.
    const std::vector<ThreadFlags>& getThreadFlags() const { return m_ThreadFlags; }

    /// index below the rule's size (4); another index changes nothing.
    void setForceGPSOnlyCalcSetting(Uint8 index, const ForceGPSOnlyCalcSetting& entry);
    const std::vector<ForceGPSOnlyCalcSetting>& getForceGPSOnlyCalcSettings() const
    {
        // Also a live reference, always with four entries, in the order in which
        // isForceGPSOnlyCalc tries them.
        return m_ForceGPSOnlyCalcSettings;
    }
    /// True when an entry has the sample's fix type, an HDOP above the sample's and a distance
    /// below the sample's.
    bool isForceGPSOnlyCalc(const ForceGPSOnlyCalcSetting& sample) const;

    /// The readers take an index from 0 to 2.
    const ThreadSettings& getThreadSettings(std::size_t index) const { return m_ThreadSettings.at(index); }
    // at() throws std::out_of_range for an index above 2, whereas the setters ignore such an
    // index.
    bool isThreadOSPriority(std::size_t index) const { return m_ThreadSettings.at(index).IsOSPriority; }
    Uint32 getThreadPriority(std::size_t index) const { return m_ThreadSettings.at(index).Value; }
    /// An index outside 0 to 2 is ignored.
    void setThreadName(std::size_t index, const std::wstring& name);
    /// "CalculationThread", "PublishingThread", "SensorManagerThread"; "" for another type.
    static std::wstring getThreadName(Sint32 threadType);

    /// Checks the source file of the mode; a missing engine configuration file is reported but
    /// passes. On success the error object ends clear.
    bool validate(Error* pError) const;

private:
    // Starts as "vp.ini", a relative path, so the file is looked up from the working directory
    // unless another path is set.
    std::wstring m_ConfigFile;
    std::wstring m_RuntimeFile;
    std::wstring m_BackupRuntimeFile;
    std::wstring m_DILSourceFile;
    std::wstring m_DILTargetFile;
    std::wstring m_RawSourceFile;
    std::wstring m_RawTargetFile;
    std::wstring m_RecordingFilePrefix;
    std::wstring m_DiagnosticsFile;
    // Starts at 1000.
    Uint32 m_TimerIntervalMillis;
    // Signed, and 0 unless set.
    Sint32 m_SensorTimeoutMillis;
    // Signed like the sensor timeout; starts at 10000, ten times the default timer interval.
    Sint32 m_RuntimeInfoSaveIntervalMillis;
    Uint32 m_InitialDILPlaybackStartPoint;
    Uint32 m_RecordDILFileMaxSize;
    // Starts in live mode, so a default configuration passes validate without any source file.
    Uint32 m_PositioningToolMode;
    // The only one of the file switches that starts on; raw recording, runtime save and load, and
    // diagnostics must be enabled explicitly.
    bool m_IsRecordDILFileEnabled;
    bool m_IsRecordRawFileEnabled;
    bool m_IsSaveRuntimeFileEnabled;
    bool m_IsLoadRuntimeFileEnabled;
    bool m_IsSaveDiagnosticsFileEnabled;
    bool m_IsDebugLoggingEnabled;
    // Starts as true, unlike the debug and loop switches around it.
    bool m_bExtraFlag;
    bool m_DoLoop;
    // Always three elements, so the size checks in the setters amount to an index limit of 2.
    std::vector<ThreadFlags> m_ThreadFlags;
    // Always four elements. An entry cannot be removed, but one with HDOP 0 never matches, because
    // no unsigned sample lies below 0.
    std::vector<ForceGPSOnlyCalcSetting> m_ForceGPSOnlyCalcSettings;
    // The names start empty and are independent of the fixed ones that the static getThreadName
    // returns.
    std::vector<ThreadSettings> m_ThreadSettings;
};

}  // namespace veskcore
