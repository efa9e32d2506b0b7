#include "zel/common/system/OnceInit.h"

namespace zel::common::system {

namespace {
/// Holds a plain POSIX mutex for one scope, also when the scope is left by an exception.
class PlainLock {
public:
    explicit PlainLock(pthread_mutex_t& mutex) : m_mutex(mutex) { pthread_mutex_lock(&m_mutex); }
    ~PlainLock() { pthread_mutex_unlock(&m_mutex); }
    PlainLock(const PlainLock&) = delete;
    PlainLock& operator=(const PlainLock&) = delete;

private:
    pthread_mutex_t& m_mutex;
};
}  // namespace

void OnceInit::run(Runnable& creator)
{
    if (m_done.load(std::memory_order_acquire)) {
        return;
    }
    PlainLock lock(m_mutex);
    if (!m_done.load(std::memory_order_relaxed)) {
        creator.run();
        m_done.store(true, std::memory_order_release);
    }
}

}  // namespace zel::common::system
