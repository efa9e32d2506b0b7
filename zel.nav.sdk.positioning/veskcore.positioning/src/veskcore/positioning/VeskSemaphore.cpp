/*
 * Forwards to the common library's semaphore, with the argument of wait choosing the form.
 */
#include "veskcore/positioning/VeskSemaphore.h"

namespace veskcore {

bool VeskSemaphore::wait(Sint32 blocking)
{
    switch (blocking) {
    case kWait:
        m_semaphore.wait();
        return true;
    case kNoWait:
        return m_semaphore.tryWait();
    default:
        return true;
    }
}

bool VeskSemaphore::timedWait(Sint32 ms)
{
    // A negative time such as -1 becomes 0 instead of a huge unsigned one.
    return m_semaphore.timedWait(ms > 0 ? static_cast<Uint32>(ms) : 0u);
}

void VeskSemaphore::post()
{
    m_semaphore.post();
}

}  // namespace veskcore
