// The raw-playback thread: replays a raw record file with its recorded time spacing and hands every
// record to the sensor manager's exchanger.
#pragma once

#include <cstdint>
#include <string>

#include "veskcore/positioning/Thread.h"
#include "veskcore/positioning/VeskTypes.h"
#include "zel/common/logging/Logger.h"

namespace veskcore {
class VeskFile;
}  // namespace veskcore

namespace vesktools {

class SensorManager;

/// Reports 1 when it begins, then 2 (the file did not open, a read failed, no exchanger) or 3 (end
/// of the file, a stop request, a record that is cut short or has an unusable length). A finished
/// player is not started again.
class SensorDataPlayer : public veskcore::Thread {
public:
    static constexpr const wchar_t* kThreadName = L"SensorDataPlayer";
    static constexpr const char* kLoggerName = "sdk.pos";
    /// The longest single sleep of the pacing: a stop request is seen at least this often.
    static constexpr veskcore::Sint32 kPauseSliceMs = 50;

    SensorDataPlayer(SensorManager* pSensorManager, const std::wstring& fileName);
    /// Forgets the sensor manager, then stops and joins the thread.
    ~SensorDataPlayer() override;

    void run() override;

    const std::wstring& getFileName() const { return m_FileName; }

protected:
    /// Waits ms milliseconds, or less when a stop is requested meanwhile.
    virtual void pause(veskcore::Sint32 ms);
    /// Hands the state to the sensor manager.
    virtual void reportState(veskcore::Sint32 state);

private:
    /// Closes the file and reports the state.
    void finish(veskcore::VeskFile& file, veskcore::Sint32 state);

    SensorManager* m_pSensorManager;
    std::wstring m_FileName;
    zel::common::logging::Logger m_Logger{kLoggerName};
};

}  // namespace vesktools
