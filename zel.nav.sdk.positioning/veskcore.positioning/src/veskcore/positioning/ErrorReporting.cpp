// Error::report, the per-thread registry of error objects and the default callbacks.
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>

#include "zel/common/logging/Logger.h"
#include "zel/common/system/Thread.h"
#include "zel/common/utils/Utf8.h"

#include "veskcore/positioning/Error.h"
#include "veskcore/positioning/VeskSimpleMutex.h"

namespace veskcore {

namespace {

NativeThreadId currentThread()
{
    return zel::common::system::Thread::getCurrentThreadId();
}

/// The registry of the threads' error objects; it lives until the end of the process, since
/// threads may still report while static objects are destroyed.
struct Registry {
    VeskSimpleMutex lock;
    // Null until the first registration and again after clearGlobalErrors; getGlobalError tells
    // this state apart from a missing entry. The Error pointers are not owned.
    std::unique_ptr<std::map<NativeThreadId, Error*>> errors;
};

Registry& registry()
{
    static Registry* const instance = new Registry;
    return *instance;
}

// The callback that DefaultErrorCallback forwards to, starting with the built-in one. The lock
// covers both replacing the pointer and running the callback.
struct DefaultCallbackState {
    VeskSimpleMutex lock;
    Error::InitialDefaultErrorCallback initial;
    ErrorCallback* current = &initial;
};

DefaultCallbackState& defaultCallback()
{
    static DefaultCallbackState* const instance = new DefaultCallbackState;
    return *instance;
}

/// The error of the threads that registered none. Shared by them, so each report into it and
/// the callback it runs happen under its own lock.
struct Fallback {
    VeskSimpleMutex lock;
    Error::DefaultErrorCallback callback;
    Error error{&callback};
};

Fallback& fallback()
{
    static Fallback* const instance = new Fallback;
    return *instance;
}

void printToStandardError(const char* text)
{
    std::fputs(text, stderr);
    std::fflush(stderr);
}

}  // namespace

// Picks the receiver in order: the given target, the calling thread's registered error, then the
// shared fallback. The registry lock ends with its block, so a registered error's callback runs
// without it.
void Error::report(Error* target, ErrorInfo* info)
{
    Fallback& shared = fallback();
    if (target == nullptr) {
        Registry& reg = registry();
        VeskSimpleMutexLocker locker(reg.lock);
        if (reg.errors) {
            const auto found = reg.errors->find(currentThread());
            if (found != reg.errors->end()) {
                // A null registration differs from none: it silences the thread, and the info is
                // deleted here because ownership came with the call.
                if (found->second == nullptr) {
                    delete info;
                    return;
                }
                target = found->second;
            }
        }
    }
    if (target == nullptr) {
        // Held while the callback runs, which in turn takes the default callback's lock; the order
        // is fallback first, then default callback.
        VeskSimpleMutexLocker locker(shared.lock);
        shared.error.setInfo(info);
        return;
    }
    target->setInfo(info);
}

void Error::DefaultErrorCallback::handleError(Error* pError)
{
    DefaultCallbackState& state = defaultCallback();
    // Held through the call, so setDefaultErrorCallback on another thread returns only once a
    // running callback has finished. With a null current callback the error is passed to nobody.
    VeskSimpleMutexLocker locker(state.lock);
    if (state.current != nullptr) {
        state.current->handleError(pError);
    }
}

void Error::InitialDefaultErrorCallback::handleError(Error* pError)
{
    const std::wstring message = pError != nullptr ? pError->getMessage() : kNoError;
    const std::string text = zel::common::utils::toUtf8(message);
    // The format's two characters "%s" are not printed, which leaves room for the terminating zero
    // and one spare byte. A 9-byte message gives 22 + 9 = 31 bytes, of which 29 characters and the
    // zero are used.
    std::string line(text.size() + std::strlen(kUnhandledFormat), '\0');
    const int length = std::snprintf(&line[0], line.size(), kUnhandledFormat, text.c_str());
    // Cuts the buffer to the characters really written; a failed format leaves an empty line.
    line.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    printToStandardError(line.c_str());
    try {
        // Created on first use inside the try, so a constructor that throws is caught below and
        // tried again at the next error.
        static const zel::common::logging::Logger logger(kLoggerName);
        // The record is the printed line without its line feed.
        ZEL_LOG(logger, zel::common::logging::LogLevel::Error, line.substr(0, line.size() - 1));
    } catch (const std::exception&) {
        // The line is printed; a logging framework that cannot be reached loses only the record.
    }
}

void Error::registerGlobalError(Error* error)
{
    registerGlobalError(error, currentThread());
}

void Error::registerGlobalError(Error* error, NativeThreadId thread)
{
    Registry& reg = registry();
    VeskSimpleMutexLocker locker(reg.lock);
    if (!reg.errors) {
        reg.errors = std::make_unique<std::map<NativeThreadId, Error*>>();
    }
    (*reg.errors)[thread] = error;
}

void Error::unregisterGlobalError()
{
    unregisterGlobalError(currentThread());
}

// Leaves the map in place even when it becomes empty, so getGlobalError then prints kNoEntryText
// and not kNoRegistryText.
void Error::unregisterGlobalError(NativeThreadId thread)
{
    Registry& reg = registry();
    VeskSimpleMutexLocker locker(reg.lock);
    if (reg.errors) {
        reg.errors->erase(thread);
    }
}

bool Error::hasGlobalError()
{
    return hasGlobalError(currentThread());
}

bool Error::hasGlobalError(NativeThreadId thread)
{
    Registry& reg = registry();
    VeskSimpleMutexLocker locker(reg.lock);
    // A thread registered with a null error counts as having one.
    return reg.errors && reg.errors->count(thread) != 0;
}

Error* Error::getGlobalError()
{
    Registry& reg = registry();
    VeskSimpleMutexLocker locker(reg.lock);
    if (!reg.errors) {
        printToStandardError(kNoRegistryText);
        return nullptr;
    }
    const auto found = reg.errors->find(currentThread());
    if (found == reg.errors->end()) {
        printToStandardError(kNoEntryText);
        return nullptr;
    }
    // May be null without any printed text when the thread was registered with a null error.
    return found->second;
}

void Error::clearGlobalErrors()
{
    Registry& reg = registry();
    VeskSimpleMutexLocker locker(reg.lock);
    // Drops only the map; the Error objects belong to their registrants, and a later registration
    // creates a new map.
    reg.errors.reset();
}

void Error::setDefaultErrorCallback(ErrorCallback* callback)
{
    DefaultCallbackState& state = defaultCallback();
    VeskSimpleMutexLocker locker(state.lock);
    state.current = callback;
}

ErrorCallback* Error::getDefaultErrorCallback()
{
    DefaultCallbackState& state = defaultCallback();
    VeskSimpleMutexLocker locker(state.lock);
    return state.current;
}

}  // namespace veskcore
