// Recursive mutex over POSIX threads.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "zel/common/props/Uncopyable.h"

namespace zel::common::system {

class Mutex : private props::Uncopyable {
public:
    /// Lock modes of lock().
    static constexpr std::uint32_t kTry = 0;
    static constexpr std::uint32_t kBlock = 1;

    /// Throws SystemException "Failed to create mutex: ..." when the mutex cannot be made.
    Mutex();
    /// A failure to destroy ends the process (fatal report).
    ~Mutex();

    /// kBlock: waits for the mutex, returns true. kTry: true when taken, false when another thread
    /// holds it. Any other mode is fatal. Errors throw SystemException "Failed to aquire mutex: ...".
    bool lock(std::uint32_t mode = kBlock);
    /// Releases one level; errors throw SystemException "Failed to release mutex: ...".
    void unlock();

    pthread_mutex_t* native() noexcept { return &m_mutex; }

private:
    pthread_mutex_t m_mutex;
};

}  // namespace zel::common::system
