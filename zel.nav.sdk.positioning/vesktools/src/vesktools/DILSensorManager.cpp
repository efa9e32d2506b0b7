// DILSensorManager: starting the pacing timer and one calculation request per tick.
#include "vesktools/DILSensorManager.h"

#include "vesktools/DataProcessor.h"
#include "vesktools/IDataProcessor.h"

namespace vesktools {

DILSensorManager::DILSensorManager(veskcore::Sint32 periodMs) : PlaybackSensorManager(periodMs) {}

DILSensorManager::~DILSensorManager()
{
    endPlayback();
    stopSensors(nullptr);
}

bool DILSensorManager::startSensors(veskcore::Error* pError)
{
    if (getTimer() == nullptr) {
        return false;
    }
    if (DataProcessor* pProcessor = getFullDataProcessor()) {
        pProcessor->setPublishingEnabled(true);
    }
    startTimer(pError);
    return true;
}

void DILSensorManager::onTimer()
{
    if (!isRunning()) {
        return;
    }
    if (IDataProcessor* pProcessor = getDataProcessor()) {
        pProcessor->triggerPositionCalculation();
    }
}

}  // namespace vesktools
