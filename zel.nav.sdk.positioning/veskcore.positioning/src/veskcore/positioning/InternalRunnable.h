// The common-library body of a framework thread: a function and its argument, run with an error object.
#pragma once

#include "zel/common/system/Runnable.h"

#include "veskcore/positioning/ThreadPort.h"

namespace veskcore {

class InternalRunnable : public zel::common::system::Runnable {
public:
    InternalRunnable(ThreadPort::ThreadFunction function, void* argument)
        : m_function(function), m_argument(argument)
    {
    }

    /// Registers an error object with a default callback for the calling thread, calls the
    /// function and unregisters it again.
    void run() override;

private:
    ThreadPort::ThreadFunction m_function;
    void* m_argument;
};

}  // namespace veskcore
