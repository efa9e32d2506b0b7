// BufferMemory: the framework's fixed-capacity buffer, a table of T reached through a pointer to
// its element storage; its users keep their own ring indices.
#pragma once

#include <cassert>
#include <cstddef>
#include <vector>

namespace zel::nav::sdk::positioning {

template <typename T>
class BufferMemory {
public:
    explicit BufferMemory(std::size_t capacity) : m_Table(capacity), m_pData(m_Table.data()) {}
    BufferMemory(const BufferMemory& other) : m_Table(other.m_Table), m_pData(m_Table.data()) {}
    BufferMemory& operator=(const BufferMemory& other)
    {
        m_Table = other.m_Table;
        m_pData = m_Table.data();
        return *this;
    }
    virtual ~BufferMemory() = default;

    /// The buffer itself.
    virtual BufferMemory& getBuffer() { return *this; }

    /// The element storage: capacity elements, default-constructed at construction.
    T* getData() { return m_pData; }
    const T* getData() const { return m_pData; }
    std::size_t getCapacity() const { return m_Table.size(); }

    T& operator[](std::size_t index)
    {
        assert(index < m_Table.size());
        return m_pData[index];
    }
    const T& operator[](std::size_t index) const
    {
        assert(index < m_Table.size());
        return m_pData[index];
    }

private:
    std::vector<T> m_Table;
    T* m_pData;
};

}  // namespace zel::nav::sdk::positioning
