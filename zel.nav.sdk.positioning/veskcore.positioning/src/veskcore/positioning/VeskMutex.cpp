/*
 * Maps the framework's wait flag onto the blocking and trying modes of the common library's mutex;
 * the timed overload throws without touching the mutex.
 */
#include "veskcore/positioning/VeskMutex.h"

#include "zel/common/errors/NotImplementedException.h"

namespace veskcore {

bool VeskMutex::lock(Sint32 wait, Error* /*pError*/)
{
    using zel::common::system::Mutex;
    return m_mutex.lock(wait != 0 ? Mutex::kBlock : Mutex::kTry);
}

bool VeskMutex::lock(TimeOut /*timeOutInMilliseconds*/, Error* /*pError*/)
{
    throw zel::common::errors::NotImplementedException(kTimedLockNotImplemented);
}

void VeskMutex::unlock()
{
    m_mutex.unlock();
}

}  // namespace veskcore
