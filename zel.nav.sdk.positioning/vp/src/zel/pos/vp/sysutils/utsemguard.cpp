// UtSemGuard: the scoped object lock.
#include "zel/pos/vp/sysutils/utsemguard.h"

#include "utsem.h"
#include "zel/pos/vp/vperrorhandling.h"

// Takes the object lock on construction and gives it back once, through release or the destructor,
// whichever comes first. m_bHeld is true only for a take result of 0, so neither a failure nor
// "nothing to lock" leads to an unlock.
UtSemGuard::UtSemGuard(utSem_o* hSem, utErrList_o* hErrList, const char* pszLockText, const char* pszUnlockText)
    : m_hSem(hSem), m_hErrList(hErrList),
      m_pszUnlockText(pszUnlockText != nullptr ? pszUnlockText : VP_TXT_UNLOCK_FAILED),
      m_i32Lock(utSemObjectLock(hSem)), m_bHeld(m_i32Lock == 0)
{
    if (m_i32Lock < 0) {
        m_i32Lock = VP_ERR_TRACE(m_hErrList, m_i32Lock, pszLockText != nullptr ? pszLockText : VP_TXT_LOCK_FAILED);
    }
}

UtSemGuard::~UtSemGuard()
{
    (void)release(0);
}

int UtSemGuard::release(int iResult)
{
    if (!m_bHeld) {
        return iResult;
    }
    // Cleared before the unlock, so the destructor does not retry a failed one.
    m_bHeld = false;
    const int32_t i32Unlock = utSemObjectUnlock(m_hSem);
    if (i32Unlock < 0) {
        const int32_t i32Code = VP_ERR_TRACE(m_hErrList, i32Unlock, m_pszUnlockText);
        return iResult < 0 ? iResult : i32Code;
    }
    return iResult;
}
