// The application's client of state management: carries out the component-state requests "kOn"
// and "kPrepSD" and confirms each; a "kPrepSD" may wait for the runtime image to be saved, at
// most for the confirmation delay.
#pragma once

#include "ara/stm/component_client.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>

namespace ara::log {
class Logger;
}

class Persistency;

class ComponentClientWrapper {
public:
    using ShutdownPreparation = std::function<bool()>;

    static constexpr const char* kInstance = "POS__KIRO1_Sys_Adaptive_01_instance1";
    static constexpr const char* kStateOn = "kOn";
    static constexpr const char* kStatePrepareShutdown = "kPrepSD";
    /// The key whose successful save ends a waiting "kPrepSD".
    static constexpr const char* kRuntimeImageKey = "rnfPayload";
    static constexpr std::uint32_t kConfirmationDelaySeconds = 5;
    /// The result of a "kPrepSD" confirmation whose preparation could not store everything (a
    /// controlled save failed); 0 when all was stored, 1 for a request while another waits.
    static constexpr std::uint32_t kResultNotStored = 2;
    /// The warning of such a confirmation: this, the keys, then kConfirmedWithText and the result.
    static constexpr const char* kNotStoredText = "Shutdown preparation carried out, but not stored: ";
    static constexpr const char* kConfirmedWithText = "; \"kPrepSD\" confirmed with result ";

    /// Registers with state management; requests can arrive from then on.
    ComponentClientWrapper(Persistency& persistency, ShutdownPreparation prepareShutdown,
                           std::chrono::milliseconds confirmationDelay = std::chrono::seconds(kConfirmationDelaySeconds));
    /// Ends the platform's requests, then waits for a launched delayed confirmation.
    ~ComponentClientWrapper();
    ComponentClientWrapper(const ComponentClientWrapper&) = delete;
    ComponentClientWrapper& operator=(const ComponentClientWrapper&) = delete;

    /// Carries out one request; the signal path calls it with sequence number 0.
    void componentStateChangeRequest(const std::string& state, std::uint32_t sequenceNumber);
    /// Ends a waiting "kPrepSD": storing forbidden, the pending request confirmed. The runtime
    /// image's save ends the wait through the delayed confirmation, on its thread.
    void onSaveCompleted();

private:
    enum class State { running = 0, waiting = 1, prepared = 2 };

    void confirm(std::uint32_t sequenceNumber, const std::string& state, std::uint32_t result);
    /// With the lock held: the save callback watches the preparation's saves from now on.
    void beginPreparation();
    /// With the lock held: "kPrepSD" confirmed with the result of the preparation's saves.
    void confirmPreparation(std::uint32_t sequenceNumber);
    /// The save callback: notes a failed key and the end of the image's save, and wakes the
    /// delayed confirmation, which ends the wait. Never takes `lock`.
    void reportSave(const std::string& key, bool saved);
    /// With the lock held: the storage's callback cleared and a waiting delay told to end.
    void leaveWaiting();
    /// With the lock held: the waiting state entered and the delay launched; gives the previous
    /// delay's future, to be released after the lock.
    std::future<void> startWaiting(std::uint32_t sequenceNumber);
    /// With the lock held: the end of a waiting "kPrepSD", confirmed.
    void completeWaiting();
    void delayedConfirmation(std::uint64_t generation);
    void waitForDelayedConfirmation();

    std::unique_ptr<ara::stm::ComponentClient> client;
    std::uint32_t pendingSequenceNumber = 0;
    ara::log::Logger& logger;
    State state = State::running;
    std::mutex lock;
    Persistency& persistency;
    ShutdownPreparation prepareShutdown;
    std::future<void> delayedConfirmationTask;
    std::chrono::milliseconds confirmationDelay;
    /// The report of the preparation's saves, under its own lock: a save reports on the thread
    /// that holds `lock` (the last position), or on the engine's thread while it holds the engine,
    /// which the preparation may be waiting for under `lock` (the runtime image). Taken after
    /// `lock`, never before it.
    std::mutex reportLock;
    /// Wakes the delayed confirmation once the image's save has ended or its waiting state has.
    std::condition_variable waitingEnded;
    /// Changed under both locks.
    std::uint64_t waitingGeneration = 0;
    bool imageSaveEnded = false;
    /// The keys whose save failed during the preparation.
    std::string notStored;
};
