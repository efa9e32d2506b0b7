// The free call functions on IPC objects.
#include "zel/common/ipc/ObjectCalls.h"

namespace zel::common::ipc {

namespace {

// The default request has null data and size 0, so no message bytes are taken. True means
// finished, which includes Failed; it does not prove success.
bool receiveEmpty(Object* object, std::uint32_t timeoutMs)
{
    Request request;
    return object->Receive(request, timeoutMs);
}

bool sendMessage(Object* object, void* data, std::size_t size)
{
    Request request;
    // The request can live on the stack because the synchronous Send returns only once it is
    // finished or Idle again.
    initRequest(request, data, size, nullptr);
    return object->Send(request, kNoTimeout);
}

/// The result code of a finished or timed-out transfer.
std::uint32_t transferResult(bool finished, const Request& request, std::size_t* transferred)
{
    // Failed with Closed gives 4, and a timeout gives 2, a value no RequestError uses. 0 stands
    // for IoError and also for a finished request in any state other than Done or Failed.
    std::uint32_t result = 0;
    std::size_t moved = 0;
    if (!finished) {
        result = kTransferTimedOut;
    } else if (request.state == RequestState::Done) {
        result = kTransferDone;
        moved = request.transferred;
    } else if (request.state == RequestState::Failed) {
        result = static_cast<std::uint32_t>(request.error);
    }
    // The count is written on failure and timeout too, so the caller's variable does not keep an
    // old value; null skips it.
    if (transferred != nullptr) {
        *transferred = moved;
    }
    return result;
}

}  // namespace

bool waitObject(Object* object)
{
    return receiveEmpty(object, kNoTimeout);
}

bool waitObjectFor(Object* object, std::uint32_t timeoutMs)
{
    return receiveEmpty(object, timeoutMs);
}

bool pollObject(Object* object)
{
    return receiveEmpty(object, 0);
}

bool signalObject(Object* object)
{
    return sendMessage(object, nullptr, 0);
}

bool startTimer(Object* object, std::uint32_t periodMs, bool periodic)
{
    // The message is a local, which is enough because sendMessage waits without limit for the send
    // to finish.
    TimerMessage message{periodic ? TimerMode::Periodic : TimerMode::OneShot, periodMs};
    return sendMessage(object, &message, sizeof message);
}

bool stopTimer(Object* object)
{
    TimerMessage message{TimerMode::Stopped, 0};
    return sendMessage(object, &message, sizeof message);
}

std::uint32_t sendBuffer(Object* object, const void* data, std::size_t size, std::size_t* transferred,
                         std::uint32_t timeoutMs)
{
    Request request;
    // Request has one data pointer for both directions, hence the cast; an object must only read
    // through it when sending.
    initRequest(request, const_cast<void*>(data), size, nullptr);
    const bool finished = object->Send(request, timeoutMs);
    return transferResult(finished, request, transferred);
}

std::uint32_t receiveBuffer(Object* object, void* data, std::size_t capacity, std::size_t* transferred,
                            std::uint32_t timeoutMs)
{
    Request request;
    initRequest(request, data, capacity, nullptr);
    const bool finished = object->Receive(request, timeoutMs);
    return transferResult(finished, request, transferred);
}

}  // namespace zel::common::ipc
