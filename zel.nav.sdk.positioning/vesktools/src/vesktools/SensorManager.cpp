// SensorManager: message hand-over under its monitor, the sensor time-out, the playback state and
// the raw playback and recording modes.
#include "vesktools/SensorManager.h"

#include <utility>

#include "veskcore/positioning/Error.h"
#include "veskcore/positioning/PositioningConfig.h"
#include "veskcore/positioning/PositioningErrorInfo.h"
#include "veskcore/positioning/ReportSite.h"
#include "veskcore/positioning/VeskMonitorLock.h"
#include "vesktools/CalcPositionMessage.h"
#include "vesktools/DataProcessor.h"
#include "vesktools/ManagerRegistry.h"
#include "vesktools/PositioningManager.h"
#include "vesktools/SensorDataExchanger.h"
#include "vesktools/SensorDataPlayer.h"

namespace vesktools {

using veskcore::Error;
using veskcore::Sint32;
using veskcore::VeskMonitorLock;
using veskcore::VeskSimpleMutexLocker;

namespace {

constexpr veskcore::ReportSite kMissingParts{50, 110};
constexpr veskcore::ReportSite kNoPlayer{50, 260};
constexpr Sint32 kPlayerJoinMs = 5000;

SensorManager::PlayerFactory& playerFactory()
{
    static SensorManager::PlayerFactory factory;
    return factory;
}

}  // namespace

void SensorManager::setPlayerFactory(PlayerFactory factory)
{
    playerFactory() = std::move(factory);
}

veskcore::VeskStopWatch SensorManager::startedWatch()
{
    veskcore::VeskStopWatch watch;
    watch.start();
    return watch;
}

SensorManager::~SensorManager()
{
    m_pExchanger = nullptr;
    m_pDataProcessor = nullptr;
    m_pConfig = nullptr;
    if (getPlaybackState() == kPlaybackPlaying) {
        stopPlayer();
    }
    m_pPlayer.reset();
}

bool SensorManager::isSensorTimeout()
{
    if (m_pConfig == nullptr) {
        return true;
    }
    const Sint32 timeout = m_pConfig->getSensorTimeoutMillis();
    if (timeout <= 0) {
        return false;
    }
    return getMillisecondsSinceLastMessage() > timeout;
}

void SensorManager::attachDataProcessor(DataProcessor* pDataProcessor)
{
    setDataProcessor(pDataProcessor);
}

void SensorManager::shutdownSensors(Error* pError)
{
    if (m_bPlayerMode) {
        m_pPlayer.reset();
        VeskSimpleMutexLocker lock(m_PlaybackLock);
        m_PlaybackState = kPlaybackIdle;  // back to idle without a calculation
        return;
    }
    stopSensors(pError);
}

void SensorManager::handleCommand(const veskcore::IPosCmdAction*) {}

void SensorManager::handleMessage(const ISensorMessage* pMsg)
{
    VeskMonitorLock lock(m_Monitor);
    IDataProcessor* pDataProcessor = m_pDataProcessor.load();
    if (pDataProcessor == nullptr) {
        return;
    }
    Error error;
    pDataProcessor->handleMessage(pMsg, &error, kFreshMessage);
    VeskSimpleMutexLocker watchLock(m_WatchLock);
    m_MessageWatch.start();
}

void SensorManager::triggerPositionCalculation()
{
    const CalcPositionMessage request;
    handleMessage(&request);
}

void SensorManager::setDataProcessor(IDataProcessor* pDataProcessor)
{
    VeskMonitorLock lock(m_Monitor);
    m_pDataProcessor = pDataProcessor;
}

void SensorManager::createPlayer()
{
    if (m_pPlayer || m_pConfig == nullptr) {
        return;
    }
    const std::wstring source = m_pConfig->getRawSourceFile();
    if (playerFactory()) {
        m_pPlayer = playerFactory()(*this, source);
    } else {
        m_pPlayer = std::make_unique<SensorDataPlayer>(this, source);
    }
}

void SensorManager::forwardState(Sint32 state, Sint32 mode)
{
    if (PositioningManager* pManager = findManager(mode)) {
        pManager->setState(state);
    }
}

bool SensorManager::init(veskcore::PositioningConfig* pConfig, IDataProcessor* pDataProcessor, Error* pError)
{
    if (pConfig == nullptr || pDataProcessor == nullptr) {
        veskcore::reportAt<veskcore::PositioningErrorInfo>(pError, kMissingParts);
        return false;
    }
    m_pConfig = pConfig;
    setDataProcessor(pDataProcessor);
    if (pConfig->getPositioningToolMode() == veskcore::kModePlaybackRaw) {
        createPlayer();
        m_bPlayerMode = true;
        return true;
    }
    return initSensors(pError);
}

bool SensorManager::isRawRecordingConfigured() const
{
    return m_pConfig != nullptr && m_pConfig->isRecordRawFileEnabled();
}

void SensorManager::start(Error* pError)
{
    if (m_bPlayerMode) {
        if (getPlaybackState() == kPlaybackIdle && m_pPlayer) {
            m_pPlayer->start(pError);
        }
        return;
    }
    (void)startSensors(pError);
    SensorDataExchanger* pExchanger = getSensorDataExchanger();
    if (isRawRecordingConfigured() && pExchanger != nullptr) {
        pExchanger->open(m_pConfig->getRawTargetFile(), pError);
    }
}

void SensorManager::stop(Error* pError)
{
    if (m_bPlayerMode) {
        if (getPlaybackState() == kPlaybackPlaying) {
            stopPlayer();
        }
        return;
    }
    SensorDataExchanger* pExchanger = getSensorDataExchanger();
    if (isRawRecordingConfigured() && pExchanger != nullptr) {
        pExchanger->close(pError);
    }
    onStop(pError);
}

void SensorManager::endPlayback()
{
    stopPlayer();
    m_pPlayer.reset();
}

void SensorManager::stopPlayer()
{
    if (m_pPlayer) {
        m_pPlayer->requestStop();
        (void)m_pPlayer->join(kPlayerJoinMs, nullptr);
    }
}

void SensorManager::setSensorThreadPriority(bool osPriority, Sint32 value, Error* pError)
{
    if (!m_bPlayerMode) {
        setThreadPriority(osPriority, value, pError);
        return;
    }
    if (!m_pPlayer) {
        return;
    }
    if (osPriority) {
        m_pPlayer->setOSPriority(value, pError);
    } else {
        m_pPlayer->setPriority(value, pError);
    }
}

Sint32 SensorManager::getSensorThreadPriority(bool osPriority, Error* pError)
{
    if (!m_bPlayerMode) {
        return getThreadPriority(osPriority, pError);
    }
    if (!m_pPlayer) {
        veskcore::reportAt<veskcore::PositioningErrorInfo>(pError, kNoPlayer);
        return 0;
    }
    return osPriority ? m_pPlayer->getOSPriority() : m_pPlayer->getPriority();
}

Sint32 SensorManager::getPlaybackState() const
{
    VeskSimpleMutexLocker lock(m_PlaybackLock);
    return m_PlaybackState;
}

void SensorManager::setPlaybackState(Sint32 state)
{
    {
        VeskSimpleMutexLocker lock(m_PlaybackLock);
        m_PlaybackState = state;
    }
    if (state == kPlaybackPlaying) {
        return;
    }
    IDataProcessor* pDataProcessor = nullptr;
    {
        VeskMonitorLock lock(m_Monitor);
        pDataProcessor = m_pDataProcessor;
    }
    if (pDataProcessor != nullptr) {
        pDataProcessor->triggerPositionCalculation();
    }
}

veskcore::Sint64 SensorManager::getMillisecondsSinceLastMessage() const
{
    VeskSimpleMutexLocker lock(m_WatchLock);
    return m_MessageWatch.getElapsedMilliseconds();
}

}  // namespace vesktools
