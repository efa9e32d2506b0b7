// What the DIL and NMEA positioning managers share: the data processor builds its engine at start,
// the sensor manager is attached as for live sensors, and a completed playback starts again from
// the beginning of its file when the configuration asks for a loop.
#pragma once

#include <atomic>
#include <memory>

#include "veskcore/positioning/VeskSimpleMutex.h"
#include "vesktools/PositioningManager.h"

namespace vesktools {

/// The loop restart runs on the data-processor thread after the pass in which the completion
/// was reported (so nothing it reconfigures is in use meanwhile, and no lock of the data processor
/// is held), once for any number of completions reported before it. It is serialised with stop and
/// shutdown by the restart lock, taken before the manager lock: while a stop or shutdown is under
/// way, or the manager is not started, no restart happens, so stop never waits for a thread that
/// waits for the manager lock.
class PlaybackPositioningManager : public PositioningManager {
public:
    ~PlaybackPositioningManager() override;

    /// Nothing: the data processor builds the engine when its thread starts.
    bool initDataProcessor(veskcore::Error* pError) override;
    /// Attaches the data processor to the sensor manager and initialises it; a sensor manager that
    /// fails is shut down and forgotten, and its failure copied into the caller's error object.
    bool initSensors(veskcore::Error* pError) override;
    void stop(veskcore::Error* pError) override;
    /// No restart from here on, then the base shutdown.
    void shutdown(veskcore::Error* pError) override;
    /// Stores the state. A completed playback (3) with the loop flag set asks for a restart;
    /// without it the state stays 3 until the next start, also through the later passes.
    void setState(veskcore::Sint32 state) override;
    /// The base behaviour, then a restart that was asked for.
    void updateStateFromSensors() override;

protected:
    explicit PlaybackPositioningManager(std::unique_ptr<veskcore::PositioningTool> pTool);

    /// Stores the state without the playback's rules.
    void setStateDirectly(veskcore::Sint32 state) { PositioningManager::setState(state); }
    /// Ends the threads for good, with no restart after it; the most derived destructor calls
    /// it, so the data processor no longer calls this object while its parts go.
    void endPlayback();

private:
    /// init with the manager's own configuration and sensor manager, then start.
    void restart();

    veskcore::VeskSimpleMutex m_RestartLock;
    bool m_bStopping = false;
    bool m_bShutDown = false;
    std::atomic<bool> m_bRestartPending{false};
    /// A configuration that a restart's init refused: the data processor, the tool and the sensor
    /// manager still point to it, so it lives as long as the manager.
    std::unique_ptr<veskcore::PositioningConfig> m_pRefusedConfig;
};

}  // namespace vesktools
