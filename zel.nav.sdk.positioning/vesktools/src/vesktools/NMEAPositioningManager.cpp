// NMEAPositioningManager: the engine build and the sensor start before the base start.
#include "vesktools/NMEAPositioningManager.h"

#include "veskcore/positioning/Error.h"
#include "vesktools/SensorManager.h"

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
        if (local.isOk()) {
            setStateDirectly(kStateRunning);
        }
    }
    return PlaybackPositioningManager::start(pError);
}

}  // namespace vesktools
