#pragma once
// The signature check and object lock that every system entry point starts with.

#include "zel/pos/vp/VPSystem.h"
#include "zel/pos/vp/sysutils/utsemguard.h"
#include "zel/pos/vp/vperrorhandling.h"

namespace vpsys {

inline bool isSystem(const VPSystem* pSystem)
{
    return pSystem != nullptr && pSystem->GetSignature() == VP_SIG_SYSTEM;
}

/// The traced failure for a null pointer or a wrong signature.
inline int badSignature(const VPSystem* pSystem)
{
    return VP_ERR_FAIL(pSystem != nullptr ? pSystem->utilities.hErrList : nullptr, VP_ERR_SIG_SYSTEM, nullptr);
}

/// Runs work() under the system's object lock after the signature check and releases the lock
/// with its result.
template <typename Work>
int underLock(VPSystem* pSystem, Work work)
{
    if (!isSystem(pSystem)) {
        return badSignature(pSystem);
    }
    UtSemGuard lock(pSystem->utilities.hSem, pSystem->utilities.hErrList);
    if (lock.failed()) {
        return lock.code();
    }
    return lock.release(work());
}

}  // namespace vpsys
