// VPConfigCheckThread: the periodic check and the mode switch.
#include "zel/nav/sdk/positioning/frontend/VPConfigCheckThread.h"

#include <utility>

#include "zel/common/utils/FileUtils.h"
#include "zel/nav/sdk/positioning/frontend/SdkLoggers.h"

namespace zel::nav::sdk::positioning {

namespace {

using zel::common::logging::LogLevel;

constexpr const char* kNotDeletedText = "VPModeIniFile could not be deleted. DilPlayback will not start";

}  // namespace

// An empty remover is replaced here because calling an empty std::function in check() would throw.
// The thread is not started by the constructor.
VPConfigCheckThread::VPConfigCheckThread(IPositioningControl& control, ModeCheckFiles files, FileRemover remover)
    : zel::common::system::Thread(kThreadName),
      m_Control(control),
      m_Files(std::move(files)),
      m_Remover(remover ? std::move(remover) : FileRemover(&zel::common::utils::removeFile))
{
    applyStartPreset(m_Config);
}

// A wait that times out leads to a file check; a post leads to a stop or a return to live. The
// stop flag is read again after the wait, so a stop request starts no further work.
void VPConfigCheckThread::run()
{
    while (!m_bStop.load()) {
        const bool bPosted = waitFor(kCheckIntervalMs);
        if (m_bStop.load()) {
            break;
        }
        // exchange clears the flag as it reads it, so several requests made before this point lead
        // to one return.
        if (m_bReturnToLive.exchange(false)) {
            m_Control.returnToLive();
            continue;
        }
        if (!bPosted) {
            check();
        }
    }
}

void VPConfigCheckThread::requestReturnToLive()
{
    // The flag is set before the post; otherwise the thread could wake, find nothing to do and
    // wait again.
    m_bReturnToLive.store(true);
    m_Wake.post();
}

void VPConfigCheckThread::requestStop()
{
    m_bStop.store(true);
    m_Wake.post();
}

bool VPConfigCheckThread::waitFor(std::uint32_t ms)
{
    return m_Wake.timedWait(ms);
}

void VPConfigCheckThread::check()
{
    bool bModeRequested = false;
    updateConfigPerPlaybackIniFile(m_Config, m_Files.modeFile.c_str(), m_Files.laneFile, &bModeRequested);
    if (!bModeRequested) {
        return;
    }
    // The mode file goes before the switch, since a file left behind would request the same
    // playback again in the next round.
    if (!m_Remover(m_Files.modeFile)) {
        ZEL_LOG(positioningLogger(), LogLevel::Info, kNotDeletedText);
        return;
    }
    ZEL_LOG(positioningLogger(), LogLevel::Info, "new config parsed");
    if (m_Control.requestActiveRuntimeSave()) {
        ZEL_LOG(positioningLogger(), LogLevel::Info, "pPosMan->store");
    } else {
        ZEL_LOG(positioningLogger(), LogLevel::Info, "pPosMan == 0");
    }
    ZEL_LOG(positioningLogger(), LogLevel::Info, "StopPos");
    m_Control.stopPos();
    m_Control.initPos(m_Config);
    if (m_Control.startPos()) {
        ZEL_LOG(positioningLogger(), LogLevel::Info, "StartPos successfully");
        return;
    }
    // The fallback replaces m_Config, so getConfig() and later checks go on from what was actually
    // started.
    m_Config = m_Control.getFallbackConfig();
    m_Control.initPos(m_Config);
    m_Control.startPos();
    ZEL_LOG(positioningLogger(), LogLevel::Info, "StartPos failed");
}

}  // namespace zel::nav::sdk::positioning
