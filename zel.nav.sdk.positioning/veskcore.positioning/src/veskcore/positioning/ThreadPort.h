// The port of framework threads onto the common library's threads, with the registry of those created.
#pragma once

#include <string>

#include "veskcore/positioning/Error.h"
#include "veskcore/positioning/VeskTypes.h"

namespace veskcore::ThreadPort {

using ThreadFunction = void (*)(void* argument);

enum class PriorityKind { Normal, OperatingSystem };

/// Starts a common-library thread named by the UTF-8 form of name with the stack size (its
/// per-thread settings apply by that name) that runs function(argument) with an error object
/// registered for the thread; returns its id. Priority and kind are not applied in this port.
NativeThreadId create(ThreadFunction function, void* argument, const std::wstring& name, Sint32 priority,
                      Sint32 stackSize, PriorityKind kind, Error* pError);
/// Waits for the end of the thread, however long (the time-out is not applied), and releases its
/// registry entry; true also when the id is unknown. A thread cannot wait for itself: called on
/// the thread of id it returns true at once.
bool join(NativeThreadId id, Sint32 timeOutMs, Error* pError);
/// Threads are not cancelled: waits for the end of a registered thread as join does (the owner
/// has asked it to stop) and returns true; false when the id is unknown.
bool halt(NativeThreadId id, Error* pError);
/// Whether the id has a registry entry (created and not yet joined).
bool isRegistered(NativeThreadId id);
/// Sleeps on the calling thread; a negative time does not sleep.
void sleep(Sint32 ms, Error* pError);
NativeThreadId currentThreadId();

/// Priorities are not applied in this port: setting does nothing, reading gives 0.
void setPriority(NativeThreadId id, Sint32 priority, PriorityKind kind, Error* pError);
Sint32 getPriority(NativeThreadId id, PriorityKind kind, Error* pError);

}  // namespace veskcore::ThreadPort
