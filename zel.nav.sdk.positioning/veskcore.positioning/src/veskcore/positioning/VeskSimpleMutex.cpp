/*
 * Forwards to the common library's mutex, where the mode passed decides between blocking and
 * trying.
 */
#include "veskcore/positioning/VeskSimpleMutex.h"

namespace veskcore {

void VeskSimpleMutex::lock()
{
    m_mutex.lock(zel::common::system::Mutex::kBlock);
}

void VeskSimpleMutex::unlock()
{
    m_mutex.unlock();
}

bool VeskSimpleMutex::tryLock()
{
    return m_mutex.lock(zel::common::system::Mutex::kTry);
}

}  // namespace veskcore
