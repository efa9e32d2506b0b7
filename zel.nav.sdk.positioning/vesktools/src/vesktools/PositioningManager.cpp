// PositioningManager: set-up, start, pause and shutdown of the two threads and the sensors, the
// thread priorities and the hand-over of results to the publisher.
#include "vesktools/PositioningManager.h"

#include "veskcore/positioning/Error.h"
#include "veskcore/positioning/PositioningErrorInfo.h"
#include "veskcore/positioning/ReportSite.h"
#include "vesktools/PositioningData.h"
#include "vesktools/PositioningListener.h"
#include "vesktools/SensorManager.h"

namespace vesktools {

using veskcore::Error;
using veskcore::Sint32;
using veskcore::VeskSimpleMutexLocker;

namespace {

// Runs the positioning pipeline: sensors feed the data processor, whose thread calculates, and its
// results pass through publish to the publisher thread and on to the listeners. A successful init
// has to come before start. Start brings the parts up from the receiving end, while stop and
// shutdown take them down from the sensor end. The manager lock guards set-up and the
// configuration, but stop gives it up while it waits for the threads.
constexpr veskcore::ReportSite kInvalidConfiguration{45, 120};
constexpr veskcore::ReportSite kProcessorConfiguration{46, 140};
constexpr veskcore::ReportSite kSensorInitialisation{46, 150};
constexpr veskcore::ReportSite kStartBeforeInit{47, 190};
constexpr veskcore::ReportSite kReleaseFailed{48, 230};
constexpr veskcore::ReportSite kThreadNumber{49, 300};
constexpr veskcore::ReportSite kThreadPriority{60, 170};

// Adds the place of the failure and hands the lower-level error along as its cause.
void report(Error* pError, const veskcore::ReportSite& site, const Error* cause = nullptr)
{
    veskcore::reportAt<veskcore::PositioningErrorInfo>(pError, site, 0, cause);
}

}  // namespace

PositioningManager::PositioningManager(std::unique_ptr<veskcore::PositioningTool> pTool)
    : m_Publisher(kPublisherThreadName, kQueueBound), m_DataProcessor(kProcessorThreadName, std::move(pTool))
{
}

PositioningManager::~PositioningManager()
{
    // Derived parts are already destroyed here, so this is the base shutdown, and its errors have
    // no receiver.
    PositioningManager::shutdown(nullptr);
}

void PositioningManager::shutdown(Error* pError)
{
    Error released;
    // The sensors go first, so they no longer deliver data to a processor that is ending. A
    // failure is reported, but the threads are ended all the same.
    releaseSensorManager(&released);
    if (!released.isOk()) {
        report(pError, kReleaseFailed, &released);
    }
    m_DataProcessor.requestShutdown();
    // A thread that was never started is not joined.
    if (m_DataProcessor.isRunning() || m_DataProcessor.hasStarted()) {
        (void)m_DataProcessor.join(kJoinMs, nullptr);
    }
    // The publisher ends after the processor has been waited for, because calculation passes still
    // hand it records.
    m_Publisher.requestFinalStop();
    if (m_Publisher.isRunning() || m_Publisher.hasStarted()) {
        (void)m_Publisher.join(kJoinMs, nullptr);
    }
}

bool PositioningManager::initDataProcessor(Error* pError)
{
    // The separate error object shows whether this step failed even when the caller passed null or
    // an error that was already set. The information is cloned because the local object ends with
    // the method.
    Error local;
    m_DataProcessor.initialize(&local);
    if (!local.isOk()) {
        Error::report(pError, local.getInfo()->clone());
        return false;
    }
    return true;
}

bool PositioningManager::init(veskcore::PositioningConfig* pConfig, SensorManager* pSensorManager, Error* pError)
{
    if (pError != nullptr) {
        pError->clear();
    }
    VeskSimpleMutexLocker lock(m_ManagerLock);
    Error check;
    // On this failure the caller still owns the configuration. Once the check is passed the
    // manager owns it, even if a later step fails.
    if (pConfig == nullptr || !pConfig->validate(&check)) {
        report(pError, kInvalidConfiguration, pConfig != nullptr ? &check : nullptr);
        return false;
    }
    // This deletes the configuration held so far. To use that same object again, a caller must
    // first take it back with releaseConfig; passing the held pointer would leave the manager with
    // a deleted object.
    m_pConfig.reset(pConfig);
    bool succeeded = true;
    // Thread set-up is repeated on later calls until one init gets through, then left out when the
    // manager is configured again.
    if (!m_bInitialised) {
        Error setup;
        (void)initDataProcessor(&setup);
        // A refused priority does not end the set-up: the remaining steps still run and the
        // manager can be started, though init returns false.
        succeeded = applyThreadSettings(pError);
        m_Publisher.setName(m_pConfig->getThreadSettings(veskcore::kPublishingThread).ThreadName);
        m_DataProcessor.setName(m_pConfig->getThreadSettings(veskcore::kCalculationThread).ThreadName);
    }
    Error configured;
    m_DataProcessor.configure(m_pConfig.get(), this, &configured);
    if (!configured.isOk()) {
        report(pError, kProcessorConfiguration, &configured);
        return false;
    }
    // Stored before initSensors, because initAttachedSensorManager finds the sensor manager
    // through this member.
    m_pSensorManager = pSensorManager;
    Error sensors;
    if (!initSensors(&sensors)) {
        report(pError, kSensorInitialisation, &sensors);
        return false;
    }
    // Reached only when the processor and the sensors accepted the configuration. If a first init
    // fails earlier, start keeps refusing.
    m_bInitialised = true;
    return succeeded;
}

bool PositioningManager::applyThreadSettings(Error* pError)
{
    const auto& sensorThread = m_pConfig->getThreadSettings(veskcore::kSensorManagerThread);
    const auto& calculationThread = m_pConfig->getThreadSettings(veskcore::kCalculationThread);
    const auto& publishingThread = m_pConfig->getThreadSettings(veskcore::kPublishingThread);
    Error failure;
    // The pointer is read once into a local, so the null check and the call use the same sensor
    // manager.
    if (SensorManager* pSensorManager = m_pSensorManager) {
        pSensorManager->setSensorThreadPriority(sensorThread.IsOSPriority, static_cast<Sint32>(sensorThread.Value),
                                                  &failure);
    }
    // The first failure ends the chain: later threads keep their priorities, and one report
    // carries that failure as its cause.
    if (failure.isOk()) {
        setThreadPriority(veskcore::kCalculationThread, calculationThread.IsOSPriority,
                          static_cast<Sint32>(calculationThread.Value), &failure);
    }
    if (failure.isOk()) {
        setThreadPriority(veskcore::kPublishingThread, publishingThread.IsOSPriority,
                          static_cast<Sint32>(publishingThread.Value), &failure);
    }
    if (!failure.isOk()) {
        report(pError, kThreadPriority, &failure);
        return false;
    }
    return true;
}

veskcore::PositioningConfig* PositioningManager::getConfig()
{
    VeskSimpleMutexLocker lock(m_ManagerLock);
    return m_pConfig.get();
}

veskcore::PositioningConfig* PositioningManager::releaseConfig()
{
    VeskSimpleMutexLocker lock(m_ManagerLock);
    // Ownership passes to the caller, and getConfig returns null until the next init.
    return m_pConfig.release();
}

bool PositioningManager::initAttachedSensorManager(Error* pError)
{
    SensorManager* pSensorManager = getSensorManager();
    // Having no sensor manager gives false without an error, so a caller can't rely on the error
    // object alone.
    if (pSensorManager == nullptr) {
        return false;
    }
    pSensorManager->attachDataProcessor(&getDataProcessor());
    Error local;
    // getConfig takes the manager lock, so a caller that already holds it, as init does around
    // initSensors, needs the lock to be re-entrant.
    if (!pSensorManager->init(getConfig(), &getDataProcessor(), &local)) {
        pSensorManager->shutdownSensors(nullptr);
        // With the pointer cleared, a later start, stop or command passes over the failed sensor
        // manager.
        setSensorManager(nullptr);
        if (!local.isOk()) {
            Error::report(pError, local.getInfo()->clone());
        }
        return false;
    }
    return true;
}

bool PositioningManager::isInitialised()
{
    VeskSimpleMutexLocker lock(m_ManagerLock);
    return m_bInitialised;
}

bool PositioningManager::start(Error* pError)
{
    VeskSimpleMutexLocker lock(m_ManagerLock);
    // A second start changes nothing and counts as success.
    if (m_bStarted) {
        return true;
    }
    if (!m_bInitialised) {
        report(pError, kStartBeforeInit);
        return false;
    }
    // Receivers start before their sources: publisher, then processor, then sensors. Errors from
    // these steps reach the caller only through pError; the return value stays true.
    m_Publisher.start(pError);
    (void)startDataProcessor(pError);
    if (SensorManager* pSensorManager = m_pSensorManager) {
        pSensorManager->start(pError);
    }
    // Until this is set, publish deletes the records it gets, so a very early result may be
    // dropped.
    m_bStarted = true;
    return true;
}

bool PositioningManager::startDataProcessor(Error* pError)
{
    Error local;
    m_DataProcessor.start(&local);
    if (!local.isOk()) {
        Error::report(pError, local.getInfo()->clone());
        return false;
    }
    return true;
}

void PositioningManager::stop(Error* pError)
{
    SensorManager* pSensorManager = nullptr;
    {
        VeskSimpleMutexLocker lock(m_ManagerLock);
        if (!m_bStarted) {
            return;
        }
        pSensorManager = m_pSensorManager;
    }
    // Stopped and waited for without the manager lock: a sensor thread that ends a playback and
    // a pass that publishes both take it, and stopping the sensors joins their threads.
    if (pSensorManager != nullptr) {
        // The source stops first, so no new sensor data arrives while the processor and publisher
        // finish.
        pSensorManager->stop(pError);
    }
    // Both threads are asked before either is waited for, so they can wind down at the same time.
    m_DataProcessor.requestStop();
    m_Publisher.requestStop();
    (void)m_DataProcessor.waitForFinish(kStopWaitMs);
    (void)m_Publisher.waitForFinish(kStopWaitMs);
    VeskSimpleMutexLocker lock(m_ManagerLock);
    // Cleared only after the waits, so records from the last passes still go to the publisher's
    // queue.
    m_bStarted = false;
}

void PositioningManager::suspend(Error* /*pError*/)
{
}

void PositioningManager::postCommand(const veskcore::IPosCmdAction* pCommand)
{
    // The command goes to the sensor manager first and then to the data processor, which gets it
    // even when no sensors are attached.
    if (SensorManager* pSensorManager = m_pSensorManager) {
        pSensorManager->handleCommand(pCommand);
    }
    m_DataProcessor.postCommand(pCommand);
}

bool PositioningManager::requestRuntimeSave()
{
    veskcore::PositioningConfig* pConfig = getConfig();
    // True means the request was passed to the data processor, not that the file is written.
    if (!m_bStarted || pConfig == nullptr || !pConfig->isSaveRuntimeFileEnabled()) {
        return false;
    }
    m_DataProcessor.requestRuntimeSave();
    return true;
}

bool PositioningManager::isStarted()
{
    return m_bStarted;
}

void PositioningManager::addListener(PositioningListener* pListener, bool atFront, Sint32 mask)
{
    if (pListener == nullptr) {
        return;
    }
    // The mask is set before the listener is added, so the publisher thread does not meet a new
    // listener with its old mask.
    pListener->setListenerMask(mask);
    m_Publisher.addListener(pListener, atFront);
}

void PositioningManager::removeListener(PositioningListener* pListener)
{
    m_Publisher.removeListener(pListener);
}

Sint32 PositioningManager::getThreadPriority(Sint32 thread, bool osPriority, Error* pError)
{
    switch (thread) {
    case veskcore::kCalculationThread:
        return getThreadObjectPriority(m_DataProcessor, osPriority, pError);
    case veskcore::kPublishingThread:
        return getThreadObjectPriority(m_Publisher, osPriority, pError);
    case veskcore::kSensorManagerThread:
        if (SensorManager* pSensorManager = m_pSensorManager) {
            return pSensorManager->getSensorThreadPriority(osPriority, pError);
        }
        // A missing sensor manager gives 0 without an error, while an unknown thread number gives
        // 0 with one.
        return 0;
    default:
        report(pError, kThreadNumber);
        return 0;
    }
}

void PositioningManager::setThreadPriority(Sint32 thread, bool osPriority, Sint32 value, Error* pError)
{
    switch (thread) {
    case veskcore::kCalculationThread:
        setThreadObjectPriority(m_DataProcessor, osPriority, value, pError);
        break;
    case veskcore::kPublishingThread:
        setThreadObjectPriority(m_Publisher, osPriority, value, pError);
        break;
    case veskcore::kSensorManagerThread:
        if (SensorManager* pSensorManager = m_pSensorManager) {
            pSensorManager->setSensorThreadPriority(osPriority, value, pError);
        }
        break;
    default:
        report(pError, kThreadNumber);
        break;
    }
}

void PositioningManager::setThreadAffinity(veskcore::Uint32 /*cpuMask*/)
{
}

void PositioningManager::setThreadStackSize(veskcore::Uint32 /*bytes*/)
{
}

void PositioningManager::updateStateFromSensors()
{
    SensorManager* pSensorManager = m_pSensorManager;
    if (pSensorManager == nullptr) {
        return;
    }
    // A timeout outranks the playback state, which is not looked at in that pass.
    if (pSensorManager->isSensorTimeout()) {
        setState(kStateSensorTimeout);
        return;
    }
    switch (pSensorManager->getPlaybackState()) {
    case kPlaybackFailed:
        setState(kStatePlaybackFailed);
        break;
    case kPlaybackFinished:
        // The call is virtual, so a playback manager can apply its own rule here and ask for the
        // loop restart.
        setState(kStatePlaybackCompleted);
        break;
    case kPlaybackIdle:
        setState(kStateRunning);
        break;
    // Other playback states leave the stored state as it was.
    default:
        break;
    }
}

void PositioningManager::setState(Sint32 state)
{
    m_State = state;
}

Sint32 PositioningManager::getState()
{
    return m_State;
}

void PositioningManager::setThreadObjectPriority(veskcore::Thread& thread, bool osPriority, Sint32 value,
                                                 Error* pError)
{
    if (osPriority) {
        thread.setOSPriority(value, pError);
    } else {
        thread.setPriority(value, pError);
    }
}

Sint32 PositioningManager::getThreadObjectPriority(veskcore::Thread& thread, bool osPriority, Error*)
{
    return osPriority ? thread.getOSPriority() : thread.getPriority();
}

void PositioningManager::releaseSensorManager(Error* pError)
{
    VeskSimpleMutexLocker lock(m_ManagerLock);
    // The exchange empties the member before the shutdown, so a repeated call finds null and does
    // nothing. The sensor manager is shut down here but not deleted.
    if (SensorManager* pSensorManager = m_pSensorManager.exchange(nullptr)) {
        pSensorManager->shutdownSensors(pError);
    }
}

// Takes over the record: it is either deleted here or handed to the publisher's queue, so the
// caller must not use it afterwards.
void PositioningManager::publish(PositioningData* pData)
{
    // Tested before taking the lock, so a record arriving while the manager is not started is
    // dropped without waiting for an init or start in progress.
    if (!m_bStarted) {
        delete pData;
        return;
    }
    VeskSimpleMutexLocker lock(m_ManagerLock);
    m_Publisher.enqueue(pData);
}

}  // namespace vesktools
