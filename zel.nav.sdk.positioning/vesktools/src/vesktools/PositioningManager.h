// One positioning pipeline: the configuration, the data-processor thread, the publisher thread and
// the sensor manager that feeds them. The concrete managers attach their sensor manager.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "veskcore/positioning/PositioningConfig.h"
#include "veskcore/positioning/PositioningTool.h"
#include "veskcore/positioning/VeskSimpleMutex.h"
#include "veskcore/positioning/VeskTypes.h"
#include "vesktools/DataProcessor.h"
#include "vesktools/PositioningPublisher.h"

namespace veskcore {
class Error;
class IPosCmdAction;
class Thread;
}  // namespace veskcore

namespace vesktools {

class PositioningData;
class PositioningListener;
class SensorManager;

/// The manager's state, copied into every published record.
enum ManagerState : veskcore::Sint32 {
    kStateNone = 0,
    kStateRunning = 1,
    kStateSensorTimeout = 2,
    kStatePlaybackCompleted = 3,
    kStatePlaybackFailed = 4,
};

/// Lock order of the output path: the manager lock, the publisher's monitor, its queue lock.
class PositioningManager {
public:
    static constexpr const wchar_t* kPublisherThreadName = L"ODN4VPPosPub";
    static constexpr const wchar_t* kProcessorThreadName = L"ODN4VPPosProc";
    static constexpr std::uint16_t kQueueBound = 1;
    /// How long stop waits for each thread to acknowledge, and the time-out of the final joins.
    static constexpr veskcore::Sint32 kStopWaitMs = 10000;
    static constexpr veskcore::Sint32 kJoinMs = 5000;

    /// A null tool means the engine's own positioning tool.
    explicit PositioningManager(std::unique_ptr<veskcore::PositioningTool> pTool = nullptr);
    PositioningManager(const PositioningManager&) = delete;
    PositioningManager& operator=(const PositioningManager&) = delete;

    /// Releases the sensor manager (error 48 when that failed) and ends both threads.
    virtual void shutdown(veskcore::Error* pError);
    /// The data processor's initialize; the concrete managers leave it to the thread's start.
    virtual bool initDataProcessor(veskcore::Error* pError);
    /// Takes the configuration (owned once it passed its check), sets up threads and sensors:
    /// error 45 for a missing or invalid configuration, 46 when the data processor or the sensors
    /// cannot be configured, 60 when a thread priority cannot be applied.
    virtual bool init(veskcore::PositioningConfig* pConfig, SensorManager* pSensorManager, veskcore::Error* pError);
    /// Attaches the sensor manager.
    virtual bool initSensors(veskcore::Error* pError) = 0;
    virtual veskcore::PositioningConfig* getConfig();
    virtual bool isInitialised();
    /// Publisher, data processor, sensors; error 47 before init.
    virtual bool start(veskcore::Error* pError);
    virtual bool startDataProcessor(veskcore::Error* pError);
    /// Pauses the sensors and both threads; nothing when not started. The threads are waited for
    /// without the manager lock.
    virtual void stop(veskcore::Error* pError);
    /// Holds the pipeline without pausing its threads, for a manager that can; none here can, so
    /// it does nothing and reports nothing.
    virtual void suspend(veskcore::Error* pError);
    /// To the sensor manager's command hook, then to the data processor.
    virtual void postCommand(const veskcore::IPosCmdAction* pCommand);
    /// False when not started, without configuration or with runtime saving off.
    virtual bool requestRuntimeSave();
    virtual bool isStarted();
    /// A null listener is ignored.
    virtual void addListener(PositioningListener* pListener, bool atFront, veskcore::Sint32 mask);
    virtual void removeListener(PositioningListener* pListener);
    /// Thread 0 the data processor, 1 the publisher, 2 the sensor manager; error 49 otherwise.
    virtual veskcore::Sint32 getThreadPriority(veskcore::Sint32 thread, bool osPriority, veskcore::Error* pError);
    virtual void setThreadPriority(veskcore::Sint32 thread, bool osPriority, veskcore::Sint32 value,
                                   veskcore::Error* pError);
    /// The processors the pipeline's threads may run on; the framework's threads keep the
    /// process's affinity, so it does nothing.
    virtual void setThreadAffinity(veskcore::Uint32 cpuMask);
    /// The stack size of the threads the pipeline starts; the framework's threads take the
    /// platform's default, so it does nothing.
    virtual void setThreadStackSize(veskcore::Uint32 bytes);
    /// Runs shutdown; a failure takes the default error path.
    virtual ~PositioningManager();
    /// The state after a data-processor pass, from the sensor manager.
    virtual void updateStateFromSensors();
    virtual void setState(veskcore::Sint32 state);
    virtual veskcore::Sint32 getState();
    virtual void setThreadObjectPriority(veskcore::Thread& thread, bool osPriority, veskcore::Sint32 value,
                                         veskcore::Error* pError);
    virtual veskcore::Sint32 getThreadObjectPriority(veskcore::Thread& thread, bool osPriority,
                                                     veskcore::Error* pError);
    /// Shuts the sensor manager's sensors down and forgets it.
    virtual void releaseSensorManager(veskcore::Error* pError);

    /// Queues the record for the publisher when started; otherwise deletes it.
    void publish(PositioningData* pData);

    DataProcessor& getDataProcessor() { return m_DataProcessor; }
    PositioningPublisher& getPublisher() { return m_Publisher; }
    SensorManager* getSensorManager() const { return m_pSensorManager; }

protected:
    /// Forgets (null) or replaces the sensor manager; not owned.
    void setSensorManager(SensorManager* pSensorManager) { m_pSensorManager = pSensorManager; }
    /// Attaches the data processor to the sensor manager and initialises it with the
    /// configuration; a sensor manager that fails is shut down and forgotten, its failure reported
    /// to pError. False also without a sensor manager.
    bool initAttachedSensorManager(veskcore::Error* pError);
    /// Hands the configuration back to the caller (the manager holds none afterwards).
    veskcore::PositioningConfig* releaseConfig();

private:
    /// False (error 60) when one of the three could not be set.
    bool applyThreadSettings(veskcore::Error* pError);

    std::unique_ptr<veskcore::PositioningConfig> m_pConfig;
    veskcore::VeskSimpleMutex m_UnusedLock;
    std::atomic<bool> m_bStarted{false};
    /// Read by the data-processor thread after each pass.
    std::atomic<SensorManager*> m_pSensorManager{nullptr};
    std::atomic<veskcore::Sint32> m_State{kStateNone};
    mutable veskcore::VeskSimpleMutex m_ManagerLock;
    bool m_bInitialised = false;
    PositioningPublisher m_Publisher;
    DataProcessor m_DataProcessor;
};

}  // namespace vesktools
