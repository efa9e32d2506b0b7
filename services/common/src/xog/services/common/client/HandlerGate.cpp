/*
 * Counts admitted handlers under one mutex. Closing bars new entries first, so the count can only
 * fall, then sleeps until the last leaver brings it to zero.
 */
#include "xog/services/common/client/HandlerGate.h"

namespace xog::services::common {

bool HandlerGate::enter()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed) {
        return false;
    }
    ++m_inside;
    return true;
}

void HandlerGate::leave()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (--m_inside == 0) {
        m_left.notify_all();
    }
}

void HandlerGate::close()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_closed = true;
    m_left.wait(lock, [this] { return m_inside == 0; });
}

}  // namespace xog::services::common
