// NMEAPositioningManager: the engine build and the sensor start before the base start.
#include "vesktools/NMEAPositioningManager.h"

#include "veskcore/positioning/Error.h"
#include "vesktools/PlaybackSensorManager.h"

namespace vesktools {

NMEAPositioningManager::NMEAPositioningManager(std::unique_ptr<veskcore::PositioningTool> pTool)
    : PlaybackPositioningManager(std::move(pTool))
{
}

NMEAPositioningManager::~NMEAPositioningManager()
{
    endPlayback();
}

bool NMEAPositioningManager::start(veskcore::Error* pError)
{
    veskcore::Error local;
    getDataProcessor().getTool().initialize(getConfig(), &local);
    SensorManager* pSensorManager = getSensorManager();
    if (local.isOk() && pSensorManager != nullptr) {
        pSensorManager->start(&local);
        // A file that did not open leaves the playback sensors stopped without an error.
        const auto* pPlayback = dynamic_cast<const PlaybackSensorManager*>(pSensorManager);
        if (local.isOk() && (pPlayback == nullptr || pPlayback->isRunning())) {
            setStateDirectly(kStateRunning);
        }
    }
    return PlaybackPositioningManager::start(pError);
}

void NMEAPositioningManager::setState(veskcore::Sint32 state)
{
    const auto* pPlayback = dynamic_cast<const PlaybackSensorManager*>(getSensorManager());
    if (state == kStateRunning && pPlayback != nullptr && !pPlayback->isRunning()) {
        return;
    }
    PlaybackPositioningManager::setState(state);
}

}  // namespace vesktools
