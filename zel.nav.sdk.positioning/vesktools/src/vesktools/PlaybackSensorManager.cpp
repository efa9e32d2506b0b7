// PlaybackSensorManager: the pacing timer, the typed data processor and the timer thread's priority.
#include "vesktools/PlaybackSensorManager.h"

#include "veskcore/positioning/Error.h"
#include "veskcore/positioning/PositioningConfig.h"
#include "vesktools/DataProcessor.h"

namespace vesktools {

// Paces a playback with a timer thread instead of live sensors. The timer is created with the
// manager but stands idle until startTimer, which sets the period, starts the thread and raises
// the running flag; stopSensors, also reached through onStop, lowers the flag and asks the timer
// to stop. Priority calls go straight to the timer.
PlaybackSensorManager::PlaybackSensorManager(veskcore::Sint32 periodMs)
    : m_pTimer(std::make_unique<Timer>(periodMs, *this))
{
}

PlaybackSensorManager::~PlaybackSensorManager()
{
    m_bRunning = false;
    m_pTimer.reset();
}

void PlaybackSensorManager::setDataProcessor(IDataProcessor* pDataProcessor)
{
    // The cast gives null for another implementation of the interface, but the base class below
    // still gets the pointer as passed.
    m_pFullDataProcessor = dynamic_cast<DataProcessor*>(pDataProcessor);
    SensorManager::setDataProcessor(pDataProcessor);
}

bool PlaybackSensorManager::initSensors(veskcore::Error*)
{
    return true;
}

void PlaybackSensorManager::stopSensors(veskcore::Error*)
{
    m_bRunning = false;
    // This is a request without a wait here, so a tick already under way may still finish.
    if (m_pTimer != nullptr && m_pTimer->isRunning()) {
        m_pTimer->requestStop();
    }
}

void PlaybackSensorManager::onStop(veskcore::Error* pError)
{
    stopSensors(pError);
}

veskcore::Sint32 PlaybackSensorManager::getThreadPriority(bool osPriority, veskcore::Error*)
{
    if (m_pTimer == nullptr) {
        return 0;
    }
    return osPriority ? m_pTimer->getOSPriority() : m_pTimer->getPriority();
}

void PlaybackSensorManager::setThreadPriority(bool osPriority, veskcore::Sint32 value, veskcore::Error* pError)
{
    if (m_pTimer == nullptr) {
        return;
    }
    if (osPriority) {
        m_pTimer->setOSPriority(value, pError);
    } else {
        m_pTimer->setPriority(value, pError);
    }
}

void PlaybackSensorManager::startTimer(veskcore::Error* pError)
{
    // Without a configuration the timer keeps its present period, at first the constructor's.
    if (getConfig() != nullptr) {
        m_pTimer->setPeriod(static_cast<veskcore::Sint32>(getConfig()->getTimerIntervalMillis()));
    }
    m_pTimer->start(pError);
    m_bRunning = true;
}

}  // namespace vesktools
