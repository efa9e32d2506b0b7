// A plain (non-recursive) POSIX mutex with default attributes, for the software objects' short locks.
#pragma once

#include <pthread.h>

#include "zel/common/props/Uncopyable.h"
#include "zel/common/system/posix/POSIXMutex.h"

namespace zel::common::ipc::software {

/// Lockable with std::lock_guard. Its calls are not checked: they cannot fail on a valid mutex.
class PlainMutex : private props::Uncopyable {
public:
    PlainMutex() noexcept { system::posix::initMutex(m_mutex); }
    ~PlainMutex() { system::posix::destroyMutex(m_mutex); }
    void lock() noexcept { system::posix::lockMutex(m_mutex); }
    void unlock() noexcept { system::posix::unlockMutex(m_mutex); }

private:
    pthread_mutex_t m_mutex;
};

}  // namespace zel::common::ipc::software
