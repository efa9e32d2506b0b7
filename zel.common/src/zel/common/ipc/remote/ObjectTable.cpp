// The per-connection table through which IPC objects are named by index on the wire.
#include "zel/common/ipc/remote/ObjectTable.h"

#include "zel/common/ipc/Object.h"

namespace zel::common::ipc::impl {

uint32_t ObjectTable::push(Object* object) {
    if (m_items.size() == m_items.capacity()) {
        m_items.reserve(m_items.capacity() < kInitialCapacity ? kInitialCapacity : m_items.capacity() * 2);
    }
    m_items.push_back(object);
    return static_cast<uint32_t>(m_items.size() - 1);
}

Object* ObjectTable::at(uint32_t index) const { return index < m_items.size() ? m_items[index] : nullptr; }

void ObjectTable::clear() {
    std::vector<Object*> items;
    items.swap(m_items);
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        releaseObject(*it);
    }
}

}  // namespace zel::common::ipc::impl
