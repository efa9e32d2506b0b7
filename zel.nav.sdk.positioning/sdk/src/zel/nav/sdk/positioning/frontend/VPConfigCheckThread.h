// VPConfigCheckThread: the thread "ODN4VPConfig" that looks at the lane-processing and mode files
// every 2000 ms and switches positioning to a requested playback.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "veskcore/positioning/PositioningConfig.h"
#include "zel/common/system/Semaphore.h"
#include "zel/common/system/Thread.h"
#include "zel/nav/sdk/positioning/frontend/IPositioningControl.h"
#include "zel/nav/sdk/positioning/frontend/PlaybackIniConfig.h"

namespace zel::nav::sdk::positioning {

class VPConfigCheckThread : public zel::common::system::Thread {
public:
    static constexpr const char* kThreadName = "ODN4VPConfig";
    static constexpr std::uint32_t kCheckIntervalMs = 2000;

    /// Removes the mode file once its request is taken; true on success.
    using FileRemover = std::function<bool(const std::string&)>;

    /// The configuration starts at the start preset; the remover defaults to the common
    /// library's file removal.
    VPConfigCheckThread(IPositioningControl& control, ModeCheckFiles files = ModeCheckFiles(),
                        FileRemover remover = FileRemover());

    void run() override;
    /// Sets the stop flag and wakes the thread.
    void requestStop() override;
    bool isStopRequested() const { return m_bStop.load(); }
    /// Hands the return to live after a completed playback to this thread, which runs it at once.
    void requestReturnToLive();

    /// One look at the files; a playback request whose mode file could be removed restarts
    /// positioning in that mode (or in the fallback when that start fails).
    void check();

    const veskcore::PositioningConfig& getConfig() const { return m_Config; }

protected:
    /// Waits at most ms; true when the wait ended by a post.
    virtual bool waitFor(std::uint32_t ms);

private:
    veskcore::PositioningConfig m_Config;
    zel::common::system::Semaphore m_Wake{0};
    IPositioningControl& m_Control;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bReturnToLive{false};
    ModeCheckFiles m_Files;
    FileRemover m_Remover;
};

}  // namespace zel::nav::sdk::positioning
