#include "vesktools/RealSensorPositioningManager.h"

#include "veskcore/positioning/Error.h"
#include "vesktools/SensorManager.h"

namespace vesktools {

RealSensorPositioningManager::RealSensorPositioningManager(std::unique_ptr<veskcore::PositioningTool> pTool)
    : PositioningManager(std::move(pTool))
{
}

RealSensorPositioningManager::~RealSensorPositioningManager()
{
    shutdown(nullptr);
}

bool RealSensorPositioningManager::initDataProcessor(veskcore::Error*)
{
    return true;
}

bool RealSensorPositioningManager::initSensors(veskcore::Error* pError)
{
    SensorManager* pSensorManager = getSensorManager();
    if (pSensorManager == nullptr) {
        return false;
    }
    pSensorManager->attachDataProcessor(&getDataProcessor());
    veskcore::Error local;
    if (!pSensorManager->init(getConfig(), &getDataProcessor(), &local)) {
        pSensorManager->shutdownSensors(nullptr);
        setSensorManager(nullptr);
        if (!local.isOk()) {
            veskcore::Error::report(pError, local.getInfo()->clone());
        }
        return false;
    }
    return true;
}

void RealSensorPositioningManager::setState(veskcore::Sint32 state)
{
    PositioningManager::setState(state);
}

}  // namespace vesktools
