// PlaybackPositioningManager: sensor attachment, the completed state and the loop restart, and
// their serialisation with stop and shutdown.
#include "vesktools/PlaybackPositioningManager.h"

#include "veskcore/positioning/Error.h"
#include "veskcore/positioning/PositioningConfig.h"

namespace vesktools {

using veskcore::Error;
using veskcore::Sint32;
using veskcore::VeskSimpleMutexLocker;

PlaybackPositioningManager::PlaybackPositioningManager(std::unique_ptr<veskcore::PositioningTool> pTool)
    : PositioningManager(std::move(pTool))
{
}

PlaybackPositioningManager::~PlaybackPositioningManager() = default;

// For destructors of derived classes: there the virtual shutdown() still reaches their overrides,
// which it no longer would from this class's own destructor.
void PlaybackPositioningManager::endPlayback()
{
    shutdown(nullptr);
}

void PlaybackPositioningManager::shutdown(Error* pError)
{
    {
        // Waits for a restart() in progress to finish; one that comes later sees the flag and
        // returns.
        VeskSimpleMutexLocker guard(m_RestartLock);
        m_bShutDown = true;
    }
    PositioningManager::shutdown(pError);
}

bool PlaybackPositioningManager::initDataProcessor(Error*)
{
    return true;
}

bool PlaybackPositioningManager::initSensors(Error* pError)
{
    return initAttachedSensorManager(pError);
}

void PlaybackPositioningManager::stop(Error* pError)
{
    {
        VeskSimpleMutexLocker guard(m_RestartLock);
        // Set before the base stop and cleared after it, so a playback that completes meanwhile
        // cannot start again halfway through the stop.
        m_bStopping = true;
    }
    PositioningManager::stop(pError);
    VeskSimpleMutexLocker guard(m_RestartLock);
    m_bStopping = false;
}

void PlaybackPositioningManager::setState(Sint32 state)
{
    // After each pass the data processor derives "running" from the sensor manager, whose
    // playback state stays idle: a completed playback keeps its state until the next start.
    if (state == kStateRunning && getState() == kStatePlaybackCompleted) {
        return;
    }
    setStateDirectly(state);
    if (state != kStatePlaybackCompleted) {
        return;
    }
    const veskcore::PositioningConfig* pConfig = getConfig();
    if (pConfig != nullptr && pConfig->isDoLoop()) {
        // Only noted here: updateStateFromSensors() does the restart after the base update, so
        // start() does not run inside a state change.
        m_bRestartPending = true;
    }
}

void PlaybackPositioningManager::updateStateFromSensors()
{
    PositioningManager::updateStateFromSensors();
    // Reading and clearing in one step gives one restart per noted completion, even if two threads
    // get here.
    if (m_bRestartPending.exchange(false)) {
        restart();
    }
}

void PlaybackPositioningManager::restart()
{
    // Held until start() returns, so stop() and shutdown() take effect either before the checks
    // below or after the whole restart.
    VeskSimpleMutexLocker guard(m_RestartLock);
    if (m_bStopping || m_bShutDown || !isStarted()) {
        return;
    }
    SensorManager* pSensorManager = getSensorManager();
    // Taken out of the manager first, so that init() can be handed the same configuration again.
    veskcore::PositioningConfig* pConfig = releaseConfig();
    Error error;
    init(pConfig, pSensorManager, &error);
    // If init() did not take the configuration back, it has no owner any more; m_pRefusedConfig
    // keeps it.
    if (pConfig != nullptr && getConfig() != pConfig) {
        m_pRefusedConfig.reset(pConfig);
    }
    if (error.isOk()) {
        Error started;
        start(&started);
    }
}

}  // namespace vesktools
