// ZELSensorManager: hand-over, start and stop of the live sensors.
#include "zel/nav/sdk/positioning/frontend/ZELSensorManager.h"

#include "veskcore/positioning/Error.h"
#include "vesktools/CalcPositionMessage.h"
#include "vesktools/DataProcessor.h"

namespace zel::nav::sdk::positioning {

namespace {

/// The live sensors' progress in the base's playback state.
enum LiveSensorState : veskcore::Sint32 {
    kConstructed = 0,
    kInitialised = 1,
    kStarted = 2,
    kStopped = 3,
    kShutDown = 4,
};

}  // namespace

void ZELSensorDataExchanger::consumeRecord(std::uint32_t, std::uint32_t, std::uint32_t, const std::uint8_t*,
                                           veskcore::Error*)
{
}

// Exchanger and timer both refer back to this object, so it must outlive their use of it. The
// timer is only given its callback here; startSensors starts it.
ZELSensorManager::ZELSensorManager() : m_Exchanger(this), m_Timer([this]() { requestFromTimer(); }) {}

ZELSensorManager::~ZELSensorManager()
{
    endPlayback();
    // With sending off, later timer requests end in handleMessage, before the processor pointers
    // are cleared and the timer is asked to stop.
    m_bSending.store(false);
    m_pDataProcessor.store(nullptr);
    vesktools::SensorManager::setDataProcessor(nullptr);
    m_Timer.requestStop();
}

vesktools::SensorDataExchanger* ZELSensorManager::getSensorDataExchanger()
{
    return getExchangerPointer();
}

// Only asks the timer to end and does not wait for it; a later startSensors does the joining.
void ZELSensorManager::shutdownSensors(veskcore::Error*)
{
    m_Timer.requestStop();
}

void ZELSensorManager::handleCommand(const veskcore::IPosCmdAction* pCommand)
{
    vesktools::SensorManager::handleCommand(pCommand);
}

// The gate for live messages: between onStop or initSensors and the next startSensors they are
// dropped silently, the timer's requests included.
void ZELSensorManager::handleMessage(const ISensorMessage* pMsg)
{
    if (m_bSending.load()) {
        vesktools::SensorManager::handleMessage(pMsg);
    }
}

void ZELSensorManager::requestFromTimer()
{
    // The request lives on the stack, so its pointer is valid only until handleMessage returns.
    const vesktools::CalcPositionMessage request;
    handleMessage(&request);
}

// Requests a position at once instead of waiting for the timer, then tells the timer of the
// trigger. The timer is reset even when the gate drops the request.
void ZELSensorManager::triggerPositionCalculation()
{
    requestFromTimer();
    m_Timer.resetByGnssTrigger();
}

void ZELSensorManager::setDataProcessor(vesktools::IDataProcessor* pDataProcessor)
{
    // The cast gives null for any other kind of processor. The base still receives it, but
    // startSensors and onStop then skip the publishing switch.
    m_pDataProcessor.store(dynamic_cast<vesktools::DataProcessor*>(pDataProcessor));
    vesktools::SensorManager::setDataProcessor(pDataProcessor);
}

bool ZELSensorManager::initSensors(veskcore::Error*)
{
    setSensorDataExchanger(&m_Exchanger);
    setPlaybackState(kInitialised);
    m_bSending.store(false);
    m_bStarted.store(false);
    return true;
}

// Changes the state only; sending is halted by onStop and the timer by shutdownSensors.
void ZELSensorManager::stopSensors(veskcore::Error*)
{
    setPlaybackState(kShutDown);
}

bool ZELSensorManager::startSensors(veskcore::Error* pError)
{
    // Sending is opened before the timer starts, so that its first request is not dropped.
    m_bSending.store(true);
    m_bStarted.store(true);
    if (m_Timer.isStopRequested()) {
        // A shutdown asked the timer to end: it is started again once it has.
        m_Timer.join(ZELSensorTimerThread::kJoinTimeOutMs, pError);
    }
    // After onStop the timer is still running, so this block is skipped and the check at the end
    // moves the state from 3 to 2. A repeated start in state 2 does not start the timer again.
    if (!m_Timer.isRunning() && getPlaybackState() != kStarted) {
        setPlaybackState(kStarted);
        m_Timer.start(pError);
    }
    if (vesktools::DataProcessor* pProcessor = m_pDataProcessor.load()) {
        pProcessor->setPublishingEnabled(true);
    }
    if (getPlaybackState() != kStarted) {
        setPlaybackState(kStarted);
    }
    return true;
}

// Leaves the timer running: its requests are stopped at the closed gate, and startSensors can
// resume by opening it again.
void ZELSensorManager::onStop(veskcore::Error*)
{
    m_bSending.store(false);
    m_bStarted.store(false);
    if (vesktools::DataProcessor* pProcessor = m_pDataProcessor.load()) {
        pProcessor->setPublishingEnabled(false);
    }
    setPlaybackState(kStopped);
}

veskcore::Sint32 ZELSensorManager::getThreadPriority(bool osPriority, veskcore::Error*)
{
    return osPriority ? m_Timer.getOSPriority() : m_Timer.getPriority();
}

// Like getThreadPriority, acts on the timer's thread; osPriority chooses which of its two priority
// scales the value belongs to.
void ZELSensorManager::setThreadPriority(bool osPriority, veskcore::Sint32 value, veskcore::Error* pError)
{
    if (osPriority) {
        m_Timer.setOSPriority(value, pError);
    } else {
        m_Timer.setPriority(value, pError);
    }
}

}  // namespace zel::nav::sdk::positioning
