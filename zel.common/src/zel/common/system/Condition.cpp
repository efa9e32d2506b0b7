/*
 * Wraps a POSIX condition variable, turning error codes into exceptions. The constructor binds it
 * to CLOCK_MONOTONIC, the clock deadlineFromNow reads, so deadlines passed to waitUntil must come
 * from that clock and do not shift when the real time is set. Waits can return without a signal,
 * so callers test their own predicate in a loop.
 */
#include "zel/common/system/Condition.h"

#include <cerrno>
#include <cstring>
#include <exception>

#include "zel/common/errors/AssertFatal.h"
#include "zel/common/system/SystemError.h"

namespace zel::common::system {

namespace {
constexpr long kTimespecNanosPerSecond = 1000000000L;

void check(const char* call, int rc)
{
    if (rc != 0) {
        throwCallError(call, rc);
    }
}
}  // namespace

Condition::Condition()
{
    std::memset(&m_cond, 0, sizeof(m_cond));
    pthread_condattr_t attr;
    check("pthread_condattr_init", pthread_condattr_init(&attr));
    int rc = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    if (rc != 0) {
        // The destructor does not run for a constructor that throws, so the attribute is released
        // here.
        pthread_condattr_destroy(&attr);
        throwCallError("pthread_condattr_setclock", rc);
    }
    rc = pthread_cond_init(&m_cond, &attr);
    pthread_condattr_destroy(&attr);
    check("pthread_cond_init", rc);
}

Condition::~Condition()
{
    try {
        check("pthread_cond_destroy", pthread_cond_destroy(&m_cond));
    } catch (const std::exception& e) {
        ASSERT_FATAL("%s", e.what());
    }
}

void Condition::wait(Mutex& held)
{
    check("pthread_cond_wait", pthread_cond_wait(&m_cond, held.native()));
}

bool Condition::timedWait(Mutex& held, std::uint32_t ms)
{
    return waitUntil(held, deadlineFromNow(ms));
}

bool Condition::waitUntil(Mutex& held, const timespec& deadline)
{
    const int rc = pthread_cond_timedwait(&m_cond, held.native(), &deadline);
    if (rc == ETIMEDOUT) {
        return false;
    }
    check("pthread_cond_timedwait", rc);
    return true;
}

void Condition::signal()
{
    check("pthread_cond_signal", pthread_cond_signal(&m_cond));
}

void Condition::broadcast()
{
    check("pthread_cond_broadcast", pthread_cond_broadcast(&m_cond));
}

timespec Condition::deadlineAfter(const timespec& now, std::uint32_t ms) noexcept
{
    timespec deadline = now;
    deadline.tv_sec += ms / 1000;
    deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    // Both parts are below one second, so one carry is enough: 5 s 900000000 ns plus 1250 ms gives
    // 6 s 1150000000 ns, then 7 s 150000000 ns.
    if (deadline.tv_nsec >= kTimespecNanosPerSecond) {
        deadline.tv_nsec -= kTimespecNanosPerSecond;
        ++deadline.tv_sec;
    }
    return deadline;
}

timespec Condition::deadlineFromNow(std::uint32_t ms)
{
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        // clock_gettime reports through errno, unlike the pthread calls, which return the code.
        throwCallError("clock_gettime", errno);
    }
    return deadlineAfter(now, ms);
}

}  // namespace zel::common::system
