/*
 * Answers component state requests and holds back the shutdown confirmation until the persistent
 * data is saved or a delay has passed. A request is looked up in a table by its text and the
 * current state; a preparation that cannot finish at once starts a task that confirms later.
 * `lock` guards the state and the task, `reportLock` the results that saves report. Where both are
 * held, `lock` is taken first. A generation number tells a task whether the wait it was started
 * for is still the current one.
 */
#include "lifecycle/ComponentClientWrapper.h"

#include "persistency/Persistency.h"

#include "ara/log/logging.h"

#include <exception>
#include <utility>

namespace {

constexpr const char* kContextId = "CCSW";
constexpr const char* kContextDescription = "ComponentClietWrapper class own context";
constexpr const char* kRequestText = "componentStateChangeRequest newState = ";
constexpr const char* kSequenceText = " seqNum = ";
constexpr const char* kDelayFailedText = "delayed state confirmation failed: ";
constexpr std::uint32_t kCarriedOut = 0;
constexpr std::uint32_t kStillWaiting = 1;

}  // namespace

/// What a request does in a state: the first matching row of the table decides.
namespace component_requests {

enum class Request { prepareShutdown, on, anyButPrepareShutdown };
enum class Action { none, allowStoring, prepare };

struct Row {
    Request request;
    int state;  ///< -1 any state
    Action action;
    std::uint32_t result;
};

constexpr int kAnyState = -1;
// The order matters: "on" in state 0 must come before the general row, or it would allow storing
// again. A shutdown request in state 1 is answered as still waiting without starting a second
// preparation. The state numbers are the wrapper's State values cast to int, so reordering that
// enum changes which rows match.
constexpr Row kRows[] = {
    {Request::prepareShutdown, 2, Action::none, kCarriedOut},
    {Request::on, 0, Action::none, kCarriedOut},
    {Request::prepareShutdown, 1, Action::none, kStillWaiting},
    {Request::anyButPrepareShutdown, kAnyState, Action::allowStoring, kCarriedOut},
    {Request::prepareShutdown, 0, Action::prepare, kCarriedOut},
};

// Any text other than the shutdown request matches the general row, including texts this code does
// not know.
bool matches(const Row& row, const std::string& request, int state)
{
    const bool prepare = request == ComponentClientWrapper::kStatePrepareShutdown;
    const bool requestMatches = row.request == Request::prepareShutdown ? prepare
                                : row.request == Request::on        ? request == ComponentClientWrapper::kStateOn
                                                                    : !prepare;
    return requestMatches && (row.state == kAnyState || row.state == state);
}

}  // namespace component_requests

ComponentClientWrapper::ComponentClientWrapper(Persistency& persistency, ShutdownPreparation prepareShutdown,
                                               std::chrono::milliseconds confirmationDelay)
    : logger(ara::log::CreateLogger(kContextId, kContextDescription)),
      persistency(persistency),
      prepareShutdown(std::move(prepareShutdown)),
      confirmationDelay(confirmationDelay)
{
    // A request that arrives at once waits until the client is kept.
    std::lock_guard<std::mutex> guard(lock);
    client = ara::stm::createComponentClient(
        kInstance, [this](const ara::stm::ComponentClient&, std::uint32_t sequenceNumber, std::string state) {
            componentStateChangeRequest(state, sequenceNumber);
        });
}

// Can block until the pending save ends or the confirmation delay runs out. The preparation
// function is cleared before the client goes, so a late shutdown request returns without starting
// another wait. The client is released outside the lock, which lets a handler that is waiting for
// it finish.
ComponentClientWrapper::~ComponentClientWrapper()
{
    waitForDelayedConfirmation();
    {
        std::lock_guard<std::mutex> guard(lock);
        prepareShutdown = nullptr;
    }
    client.reset();
    waitForDelayedConfirmation();  // one a request launched while the client went away
}

// Moves the task out under the lock but waits without it, because the task takes the same lock
// before it confirms. An exception thrown in the task surfaces in get() and is logged.
void ComponentClientWrapper::waitForDelayedConfirmation()
{
    std::future<void> task;
    {
        std::lock_guard<std::mutex> guard(lock);
        task = std::move(delayedConfirmationTask);
    }
    if (!task.valid()) {
        return;
    }
    try {
        task.get();
    } catch (const std::exception& e) {
        logger.LogError() << kDelayFailedText << e.what();
    }
}

void ComponentClientWrapper::componentStateChangeRequest(const std::string& request, std::uint32_t sequenceNumber)
{
    logger.LogInfo() << kRequestText << request << kSequenceText << sequenceNumber;
    std::future<void> retired;  // released after the lock: its task takes the lock when it fires
    std::lock_guard<std::mutex> guard(lock);
    for (const component_requests::Row& row : component_requests::kRows) {
        if (!component_requests::matches(row, request, static_cast<int>(state))) {
            continue;
        }
        switch (row.action) {
        case component_requests::Action::none:
            confirm(sequenceNumber, request, row.result);
            break;
        case component_requests::Action::allowStoring:
            // Ends the wait first, so its task wakes with an outdated generation and does not
            // confirm a shutdown that was called off.
            if (state == State::waiting) {
                leaveWaiting();
            }
            persistency.setStoringAllowed(true);
            state = State::running;
            confirm(sequenceNumber, request, row.result);
            break;
        case component_requests::Action::prepare:
            if (!prepareShutdown) {
                return;  // going away
            }
            // Must precede the preparation: saves may report while it still runs, and results of
            // an earlier attempt must not count.
            beginPreparation();
            if (prepareShutdown()) {
                persistency.setSaveCallback({});
                persistency.setStoringAllowed(false);
                state = State::prepared;
                confirmPreparation(sequenceNumber);
            } else {
                // Storing stays allowed during the wait, so that the outstanding save can still
                // happen.
                retired = startWaiting(sequenceNumber);
            }
            break;
        }
        return;
    }
}

void ComponentClientWrapper::onSaveCompleted()
{
    std::lock_guard<std::mutex> guard(lock);
    completeWaiting();
}

// The caller holds `lock`. Both a reported completion and the delayed task end here; the state
// check lets the first one confirm and makes the second do nothing.
void ComponentClientWrapper::completeWaiting()
{
    persistency.setSaveCallback({});
    if (state != State::waiting) {
        return;
    }
    leaveWaiting();
    persistency.setStoringAllowed(false);
    state = State::prepared;
    confirmPreparation(pendingSequenceNumber);
}

void ComponentClientWrapper::beginPreparation()
{
    {
        std::lock_guard<std::mutex> guard(reportLock);
        notStored.clear();
        imageSaveEnded = false;
    }
    persistency.setSaveCallback([this](const std::string& key, bool saved) { reportSave(key, saved); });
}

void ComponentClientWrapper::reportSave(const std::string& key, bool saved)
{
    // The engine saves its image while it holds its own lock, and the preparation asks it for the
    // save under `lock`: taking `lock` here would close a cycle. The image's save ends a wait
    // whether it succeeded or not, also one that ended before the preparation returned.
    std::lock_guard<std::mutex> guard(reportLock);
    if (!saved) {
        notStored += (notStored.empty() ? "" : ", ") + key;
    }
    // Other keys only add to the list of failures; the runtime image is the one whose save ends
    // the wait.
    if (key == kRuntimeImageKey) {
        imageSaveEnded = true;
        waitingEnded.notify_all();
    }
}

void ComponentClientWrapper::confirmPreparation(std::uint32_t sequenceNumber)
{
    std::string failed;
    {
        std::lock_guard<std::mutex> guard(reportLock);
        // Swapping empties the list while reading it, so a failure is reported with one
        // confirmation and not again with the next.
        failed.swap(notStored);
    }
    if (failed.empty()) {
        confirm(sequenceNumber, kStatePrepareShutdown, kCarriedOut);
        return;
    }
    logger.LogWarn() << kNotStoredText + failed + kConfirmedWithText + std::to_string(kResultNotStored);
    confirm(sequenceNumber, kStatePrepareShutdown, kResultNotStored);
}

// The caller holds `lock`. The new generation marks the running task as outdated, and the
// notification wakes it before its deadline.
void ComponentClientWrapper::leaveWaiting()
{
    persistency.setSaveCallback({});
    std::lock_guard<std::mutex> guard(reportLock);
    ++waitingGeneration;
    waitingEnded.notify_all();
}

// The caller holds `lock` and must release it before dropping the returned future. A future from
// std::async blocks in its destructor until its task ends, and that task may need the lock.
std::future<void> ComponentClientWrapper::startWaiting(std::uint32_t sequenceNumber)
{
    state = State::waiting;
    pendingSequenceNumber = sequenceNumber;
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> guard(reportLock);
        // If this wait gets 5, leaving it makes the number 6 and the next wait gets 7, so the task
        // holding 5 can no longer match.
        generation = ++waitingGeneration;
    }
    std::future<void> previous = std::move(delayedConfirmationTask);
    delayedConfirmationTask = std::async(std::launch::async, [this, generation] { delayedConfirmation(generation); });
    return previous;
}

void ComponentClientWrapper::delayedConfirmation(std::uint64_t generation)
{
    // A system-clock deadline: the thread checker follows this wait, and a clock step only
    // moves the confirmation.
    const auto deadline = std::chrono::system_clock::now() + confirmationDelay;
    {
        std::unique_lock<std::mutex> report(reportLock);
        // The condition is tested before sleeping, so an image save that ended before this thread
        // got here is not missed.
        waitingEnded.wait_until(report, deadline, [&] { return imageSaveEnded || waitingGeneration != generation; });
    }
    // `reportLock` is released by now; taking `lock` while holding it would reverse the order used
    // elsewhere.
    std::lock_guard<std::mutex> guard(lock);
    // Read under `lock` alone, which suffices because the number is changed only while both locks
    // are held.
    if (waitingGeneration == generation) {
        completeWaiting();
    }
}

void ComponentClientWrapper::confirm(std::uint32_t sequenceNumber, const std::string& confirmed, std::uint32_t result)
{
    if (client) {
        client->ConfirmComponentState(sequenceNumber, confirmed, result);
    }
}
