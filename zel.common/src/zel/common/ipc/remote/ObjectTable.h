// The per-connection table through which IPC objects are named by index on the wire.
#pragma once

#include <cstdint>
#include <vector>

namespace zel::common::ipc {
class Object;
}

namespace zel::common::ipc::impl {

class ObjectTable {
public:
    static constexpr uint32_t kInitialCapacity = 1024;

    ObjectTable() = default;
    ~ObjectTable() { clear(); }
    ObjectTable(const ObjectTable&) = delete;
    ObjectTable& operator=(const ObjectTable&) = delete;

    /// Appends the object (the table takes over one reference) and returns its index.
    uint32_t push(Object* object);
    /// The object at the index, or null when the index names no object.
    Object* at(uint32_t index) const;
    /// Releases every object, from the last to the first.
    void clear();

    uint32_t count() const { return static_cast<uint32_t>(m_items.size()); }
    uint32_t capacity() const { return static_cast<uint32_t>(m_items.capacity()); }

private:
    std::vector<Object*> m_items;
};

}  // namespace zel::common::ipc::impl
