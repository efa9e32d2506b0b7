// Walks the messages a sensor object took in during the calculation's frame (its window).
#pragma once

#include "zel/pos/vp/vpsensorobject.h"

namespace ZEL {

/// Calls fn with every message struct of the object's window, oldest first; a null object
/// has none.
template <class Object, class Fn>
void vpGyroWalkFrame(Object* pObject, Fn&& fn)
{
    if (pObject == nullptr) {
        return;
    }
    vpBufferCursor cursor = vpBufferWindow(&pObject->ring);
    for (;;) {
        typename Object::Message* pMsg = nullptr;
        if (pObject->vpBufferGetNextMsg(&cursor, &pMsg) < 0 || pMsg == nullptr) {
            return;
        }
        fn(*pMsg);
    }
}

}  // namespace ZEL
