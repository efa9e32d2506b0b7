#include "zel/common/system/Semaphore.h"

#include "zel/common/system/MutexGuard.h"

namespace zel::common::system {

Semaphore::Semaphore(std::int32_t initialCount) : m_count(initialCount) {}

void Semaphore::wait()
{
    MutexGuard guard(m_mutex);
    while (m_count < 1) {
        m_condition.wait(m_mutex);
    }
    --m_count;
}

bool Semaphore::timedWait(std::uint32_t ms)
{
    MutexGuard guard(m_mutex);
    // One deadline for the whole call: wake-ups that find the count taken by another waiter do not
    // extend the wait beyond ms.
    const timespec deadline = Condition::deadlineFromNow(ms);
    while (m_count < 1) {
        if (!m_condition.waitUntil(m_mutex, deadline)) {
            if (m_count < 1) {
                return false;
            }
            break;
        }
    }
    --m_count;
    return true;
}

bool Semaphore::tryWait()
{
    MutexGuard guard(m_mutex);
    if (m_count > 0) {
        --m_count;
        return true;
    }
    return false;
}

void Semaphore::post()
{
    MutexGuard guard(m_mutex);
    ++m_count;
    m_condition.broadcast();
}

void Semaphore::release()
{
    post();
}

}  // namespace zel::common::system
