// What the DIL and NMEA sensor managers share: a timer thread that paces the playback while the
// sensors run, the full data processor, and no raw recording.
#pragma once

#include <atomic>
#include <memory>

#include "veskcore/positioning/VeskTimer.h"
#include "veskcore/positioning/VeskTypes.h"
#include "vesktools/SensorManager.h"

namespace vesktools {

class DataProcessor;

class PlaybackSensorManager : public SensorManager {
public:
    /// The pacing timer: each tick goes to the manager's onTimer. Starting and ending its thread
    /// do nothing, so the timer stays armed when its thread body ends.
    class Timer : public veskcore::VeskTimer {
    public:
        Timer(veskcore::Sint32 periodMs, PlaybackSensorManager& owner) : VeskTimer(periodMs), m_Owner(owner) {}
        ~Timer() override { requestStop(); }
        void onTimer() override { m_Owner.onTimer(); }
        void onStart() override {}
        void onStop() override {}

    private:
        PlaybackSensorManager& m_Owner;
    };

    /// Stops and deletes the timer.
    ~PlaybackSensorManager() override;

    /// None: playback records nothing.
    SensorDataExchanger* getSensorDataExchanger() override { return nullptr; }
    bool isSensorTimeout() override { return false; }
    /// Keeps the full data processor (null when it is none), then the base behaviour.
    void setDataProcessor(IDataProcessor* pDataProcessor) override;
    bool initSensors(veskcore::Error* pError) override;
    /// Clears the running flag and stops a running timer.
    void stopSensors(veskcore::Error* pError) override;
    /// The sensors pause with the manager: the timer stops.
    void onStop(veskcore::Error* pError) override;
    /// The timer thread's operating-system or framework priority.
    veskcore::Sint32 getThreadPriority(bool osPriority, veskcore::Error* pError) override;
    void setThreadPriority(bool osPriority, veskcore::Sint32 value, veskcore::Error* pError) override;

    bool isRunning() const { return m_bRunning.load(); }
    veskcore::VeskTimer* getTimer() const { return m_pTimer.get(); }
    DataProcessor* getFullDataProcessor() const { return m_pFullDataProcessor.load(); }

protected:
    explicit PlaybackSensorManager(veskcore::Sint32 periodMs);

    /// One tick of the timer thread.
    virtual void onTimer() = 0;
    /// Sets the period (TimerIntervalMillis when there is a configuration), starts the timer and
    /// sets the running flag.
    void startTimer(veskcore::Error* pError);

private:
    std::atomic<bool> m_bRunning{false};
    std::unique_ptr<Timer> m_pTimer;
    std::atomic<DataProcessor*> m_pFullDataProcessor{nullptr};
};

}  // namespace vesktools
