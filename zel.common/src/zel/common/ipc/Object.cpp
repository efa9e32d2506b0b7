// Reference counting of IPC objects.
#include "zel/common/ipc/Object.h"

#include "zel/common/system/Atomic.h"

namespace zel::common::ipc {

Object* retainObject(Object* object) noexcept
{
    if (object != nullptr) {
        system::atomicAdd(object->m_refCount, 1);
    }
    return object;
}

void releaseObject(Object* object) noexcept
{
    // The comparison is with the count before the decrement: 1 means this was the last reference,
    // so exactly one caller deletes.
    if (object != nullptr && system::atomicAdd(object->m_refCount, -1) == 1) {
        delete object;
    }
}

}  // namespace zel::common::ipc
