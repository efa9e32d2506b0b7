// Failing unsupported operations with NotSupported.
#include "zel/common/ipc/Unsupported.h"

#include "zel/common/ipc/posix/SelectArbiter.h"

namespace zel::common::ipc {

// Fails requests on the spot and, in the asynchronous forms, also posts one to the calling
// thread's arbiter, where a later wait finds it already finished.
bool refuse(Request& request)
{
    failRequest(request, RequestError::NotSupported);
    return true;
}

void refuseAsync(Request& request)
{
    refuse(request);
    currentArbiter()->CompleteLocal(request);
}

bool refusePair(Request& first, Request& second)
{
    refuse(first);
    return refuse(second);
}

void refusePairAsync(Request& first, Request& second, Request& posted)
{
    refusePair(first, second);
    currentArbiter()->CompleteLocal(posted);
}

}  // namespace zel::common::ipc
