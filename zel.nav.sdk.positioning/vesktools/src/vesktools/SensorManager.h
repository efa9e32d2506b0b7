// The input side of a positioning manager: hands engine sensor messages and calculation requests
// to the data processor, reports a playback state, and records or plays back raw sensor records.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "veskcore/positioning/Thread.h"
#include "veskcore/positioning/VeskMonitor.h"
#include "veskcore/positioning/VeskSimpleMutex.h"
#include "veskcore/positioning/VeskStopWatch.h"
#include "veskcore/positioning/VeskTypes.h"

class ISensorMessage;

namespace veskcore {
class Error;
class IPosCmdAction;
class PositioningConfig;
}  // namespace veskcore

namespace vesktools {

class DataProcessor;
class IDataProcessor;
class SensorDataExchanger;

/// The states the raw-record player reports.
enum PlaybackState : veskcore::Sint32 {
    kPlaybackIdle = 0,
    kPlaybackPlaying = 1,
    kPlaybackFailed = 2,
    kPlaybackFinished = 3,
};

/// Lock order of the input path: this monitor, then the data processor's.
class SensorManager {
public:
    /// Makes the thread that plays a raw record file for the manager (the raw playback mode).
    using PlayerFactory = std::function<std::unique_ptr<veskcore::Thread>(SensorManager&, const std::wstring&)>;

    /// The player of every later createPlayer; null (the default) means the SensorDataPlayer.
    static void setPlayerFactory(PlayerFactory factory);

    SensorManager() = default;
    SensorManager(const SensorManager&) = delete;
    SensorManager& operator=(const SensorManager&) = delete;
    /// Stops a playing player and deletes it (a concrete manager has ended it already).
    virtual ~SensorManager();

    virtual SensorDataExchanger* getSensorDataExchanger() = 0;
    /// True without configuration; false for a time-out that is not positive; otherwise whether
    /// more milliseconds than the time-out passed since the last message.
    virtual bool isSensorTimeout();
    /// Null stays null.
    virtual void attachDataProcessor(DataProcessor* pDataProcessor);
    /// Player mode: deletes the player (state 0); otherwise stopSensors.
    virtual void shutdownSensors(veskcore::Error* pError);
    virtual void handleCommand(const veskcore::IPosCmdAction* pCommand);
    /// To the data processor under this monitor (origin 1); dropped without a data processor.
    virtual void handleMessage(const ISensorMessage* pMsg);
    /// A calculation-request message through handleMessage.
    virtual void triggerPositionCalculation();
    virtual void setDataProcessor(IDataProcessor* pDataProcessor);
    virtual bool initSensors(veskcore::Error* pError) = 0;
    virtual void stopSensors(veskcore::Error* pError) = 0;
    virtual bool startSensors(veskcore::Error* pError) = 0;
    /// Called by stop.
    virtual void onStop(veskcore::Error* pError) = 0;
    virtual veskcore::Sint32 getThreadPriority(bool osPriority, veskcore::Error* pError) = 0;
    virtual void setThreadPriority(bool osPriority, veskcore::Sint32 value, veskcore::Error* pError) = 0;
    /// The player of the configuration's raw source file, once.
    virtual void createPlayer();
    /// setState of the positioning manager registered for the mode, if any.
    virtual void forwardState(veskcore::Sint32 state, veskcore::Sint32 mode);

    /// Error 50 without configuration or data processor; raw playback makes the player, the
    /// other modes initSensors.
    bool init(veskcore::PositioningConfig* pConfig, IDataProcessor* pDataProcessor, veskcore::Error* pError);
    /// Player mode: starts an idle player. Otherwise the sensors and, when configured, the raw
    /// record file.
    void start(veskcore::Error* pError);
    /// Player mode: stops a playing player. Otherwise closes the raw record file and calls onStop.
    void stop(veskcore::Error* pError);
    void setSensorThreadPriority(bool osPriority, veskcore::Sint32 value, veskcore::Error* pError);
    /// Error 50 and 0 in player mode without a player.
    veskcore::Sint32 getSensorThreadPriority(bool osPriority, veskcore::Error* pError);
    veskcore::Sint32 getPlaybackState() const;
    /// Any state but playing also requests a calculation.
    void setPlaybackState(veskcore::Sint32 state);
    /// Milliseconds since a message was last handed on (or since construction).
    veskcore::Sint64 getMillisecondsSinceLastMessage() const;

    bool isPlayerMode() const { return m_bPlayerMode; }
    veskcore::Thread* getPlayer() const { return m_pPlayer.get(); }
    IDataProcessor* getDataProcessor() const { return m_pDataProcessor.load(); }
    veskcore::PositioningConfig* getConfig() const { return m_pConfig; }

protected:
    /// Stops and deletes the player. The player calls back into the whole manager until it has
    /// ended: the destructor of every concrete manager calls this first.
    void endPlayback();
    /// The exchanger of a subclass's own (not owned).
    void setSensorDataExchanger(SensorDataExchanger* pExchanger) { m_pExchanger = pExchanger; }
    SensorDataExchanger* getExchangerPointer() const { return m_pExchanger; }

private:
    void stopPlayer();
    bool isRawRecordingConfigured() const;

    veskcore::VeskMonitor m_Monitor;
    SensorDataExchanger* m_pExchanger = nullptr;
    /// Read by the threads that feed the manager while a new init may set it again.
    std::atomic<IDataProcessor*> m_pDataProcessor{nullptr};
    veskcore::PositioningConfig* m_pConfig = nullptr;
    std::unique_ptr<veskcore::Thread> m_pPlayer;
    veskcore::VeskStopWatch m_MessageWatch = startedWatch();
    mutable veskcore::VeskSimpleMutex m_WatchLock;
    bool m_bPlayerMode = false;
    mutable veskcore::VeskSimpleMutex m_PlaybackLock;
    veskcore::Sint32 m_PlaybackState = kPlaybackIdle;

    static veskcore::VeskStopWatch startedWatch();
};

}  // namespace vesktools
