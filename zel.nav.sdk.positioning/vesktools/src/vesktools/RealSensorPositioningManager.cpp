/*
 * Supplies the hooks the base manager leaves open for live sensors, passing the sensor set-up and
 * state changes straight to the base class.
 */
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
    // Called here because in the base destructor virtual calls no longer reach this class.
    shutdown(nullptr);
}

bool RealSensorPositioningManager::initDataProcessor(veskcore::Error*)
{
    return true;
}

bool RealSensorPositioningManager::initSensors(veskcore::Error* pError)
{
    return initAttachedSensorManager(pError);
}

void RealSensorPositioningManager::setState(veskcore::Sint32 state)
{
    PositioningManager::setState(state);
}

}  // namespace vesktools
