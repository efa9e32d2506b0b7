// ZELSensorManager: the sensor manager of live positioning; it passes the listener's engine
// messages to the data processor and keeps the fallback timer that requests calculations while
// no GNSS fix comes.
#pragma once

#include <atomic>

#include "vesktools/SensorDataExchanger.h"
#include "vesktools/SensorManager.h"
#include "zel/nav/sdk/positioning/frontend/ISensorMessageSink.h"
#include "zel/nav/sdk/positioning/frontend/ZELSensorTimerThread.h"

namespace vesktools {
class DataProcessor;
}  // namespace vesktools

namespace zel::nav::sdk::positioning {

/// The live sensors keep no raw records to consume.
class ZELSensorDataExchanger : public vesktools::SensorDataExchanger {
public:
    using SensorDataExchanger::SensorDataExchanger;
    void consumeRecord(std::uint32_t type, std::uint32_t timeStamp, std::uint32_t length,
                       const std::uint8_t* pPayload, veskcore::Error* pError) override;
};

/// Its progress goes into the base's playback state: 1 after initSensors, 2 after startSensors,
/// 3 after onStop, 4 after stopSensors.
class ZELSensorManager : public vesktools::SensorManager, public ISensorMessageSink {
public:
    ZELSensorManager();
    /// Ends a playback, stops sending, forgets the data processor, stops and joins the fallback
    /// timer.
    ~ZELSensorManager() override;

    vesktools::SensorDataExchanger* getSensorDataExchanger() override;
    /// Asks the fallback timer to stop.
    void shutdownSensors(veskcore::Error* pError) override;
    void handleCommand(const veskcore::IPosCmdAction* pCommand) override;
    /// To the data processor while the sensors are started; dropped otherwise.
    void handleMessage(const ISensorMessage* pMsg) override;
    void handleMessage(const ISensorMessage& message) override { handleMessage(&message); }
    /// A calculation request through handleMessage, then the fallback timer starts over.
    void triggerPositionCalculation() override;
    /// Keeps the full data processor when the interface is one.
    void setDataProcessor(vesktools::IDataProcessor* pDataProcessor) override;
    bool initSensors(veskcore::Error* pError) override;
    void stopSensors(veskcore::Error* pError) override;
    /// Starts sending and, once, the fallback timer; enables the data processor's publishing.
    bool startSensors(veskcore::Error* pError) override;
    /// Stops sending and disables the data processor's publishing; the timer keeps running.
    void onStop(veskcore::Error* pError) override;
    veskcore::Sint32 getThreadPriority(bool osPriority, veskcore::Error* pError) override;
    void setThreadPriority(bool osPriority, veskcore::Sint32 value, veskcore::Error* pError) override;

    bool isSending() const { return m_bSending.load(); }
    ZELSensorTimerThread& getTimer() { return m_Timer; }

private:
    /// The fallback timer's request: a calculation request without the timer reset.
    void requestFromTimer();

    std::atomic<bool> m_bStarted{false};
    std::atomic<bool> m_bSending{false};
    ZELSensorDataExchanger m_Exchanger;
    ZELSensorTimerThread m_Timer;
    std::atomic<vesktools::DataProcessor*> m_pDataProcessor{nullptr};
};

}  // namespace zel::nav::sdk::positioning
