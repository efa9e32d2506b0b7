// The free call functions on IPC objects: wait, poll, signal, timer control and buffer transfers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zel/common/ipc/Object.h"

namespace zel::common::ipc {

/// The 8-byte message that arms or stops a timer.
struct TimerMessage {
    /// 0 stops, 1 fires once, any other value (2 is sent) fires periodically.
    std::int32_t mode;
    std::uint32_t periodMs;
};

/// Timer modes of TimerMessage.
namespace TimerMode {
constexpr std::int32_t Stopped = 0;
constexpr std::int32_t OneShot = 1;
constexpr std::int32_t Periodic = 2;
}  // namespace TimerMode

/// What sendBuffer and receiveBuffer return when the request ended Done.
constexpr std::uint32_t kTransferDone = 0xFFFFFFFFu;
/// What they return when the time ran out.
constexpr std::uint32_t kTransferTimedOut = 2;

/// Receive with an empty request and no time limit.
bool waitObject(Object* object);
/// Receive with an empty request and the timeout.
bool waitObjectFor(Object* object, std::uint32_t timeoutMs);
/// Receive with an empty request that does not wait.
bool pollObject(Object* object);
/// Send of an empty request without time limit.
bool signalObject(Object* object);
/// Arms a timer: fires after periodMs, and every periodMs when periodic.
bool startTimer(Object* object, std::uint32_t periodMs, bool periodic);
/// Stops a timer.
bool stopTimer(Object* object);
/// Sends the bytes: kTransferDone (and *transferred) when Done, the error when Failed,
/// kTransferTimedOut when the time ran out, 0 otherwise; *transferred is 0 unless Done.
std::uint32_t sendBuffer(Object* object, const void* data, std::size_t size, std::size_t* transferred,
                         std::uint32_t timeoutMs);
/// Receives into the bytes, with the results of sendBuffer.
std::uint32_t receiveBuffer(Object* object, void* data, std::size_t capacity, std::size_t* transferred,
                            std::uint32_t timeoutMs);

}  // namespace zel::common::ipc
