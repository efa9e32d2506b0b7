/*
 * Gives a framework thread its own error object, on the stack of run, for exactly as long as the
 * thread function executes.
 */
#include "veskcore/positioning/InternalRunnable.h"

namespace veskcore {

void InternalRunnable::run()
{
    Error::DefaultErrorCallback callback;
    Error threadError(&callback);
    Error::registerGlobalError(&threadError);
    m_function(m_argument);
    Error::unregisterGlobalError();
}

}  // namespace veskcore
