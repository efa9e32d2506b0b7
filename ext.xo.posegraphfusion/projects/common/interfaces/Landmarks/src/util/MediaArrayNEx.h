// A typed array view into a media buffer: a count and a pointer, no storage of its own. Elements
// are read and written by copy, since a buffer gives them no more than 4-byte alignment.
#pragma once

#include "util/IVarSizeElementNEx.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace util {

/// The untyped part: count, data and element size. A count of -1 marks the view invalid.
class MediaArrayBaseNEx : public IVarSizeElementNEx {
public:
    explicit MediaArrayBaseNEx(std::uint64_t elementSize) : m_elementSize(elementSize) {}

    bool isValid() override { return m_count != -1; }
    void invalidate() override { m_count = -1; }
    void clear() override { m_count = 0; }
    /// 0 while invalid, else count times the element size.
    std::uint64_t getSize() override;
    void placeAt(std::uint8_t* buffer) override { m_data = buffer; }
    /// The count becomes size divided by the element size; a size that is no multiple of it
    /// leaves the view invalid.
    void attach(std::uint8_t* buffer, std::uint64_t size) override;

    std::uint8_t* getData() const { return m_data; }
    std::uint64_t getElementSize() const { return m_elementSize; }
    std::int32_t getCount() const { return m_count; }
    /// Set directly by whoever fills the view.
    void setCount(std::int32_t count) { m_count = count; }

    /// Copies one element's bytes in or out; false (nothing copied) when index is not below the
    /// count, there is no data or the size is not the element size.
    bool writeElement(std::uint32_t index, const void* element, std::uint64_t size);
    bool readElement(std::uint32_t index, void* element, std::uint64_t size) const;

private:
    bool holds(std::uint32_t index, std::uint64_t size) const;

    std::int32_t m_count = -1;
    std::uint8_t* m_data = nullptr;
    std::uint64_t m_elementSize;
};

template <typename T>
class MediaArrayNEx : public MediaArrayBaseNEx {
    static_assert(std::is_trivially_copyable_v<T>, "media elements are plain records");

public:
    MediaArrayNEx() : MediaArrayBaseNEx(sizeof(T)) {}

    /// Element index; index must be below the count.
    T get(std::uint32_t index) const
    {
        T element;
        std::memcpy(&element, getData() + index * sizeof(T), sizeof(T));
        return element;
    }
    void set(std::uint32_t index, const T& element)
    {
        std::memcpy(getData() + index * sizeof(T), &element, sizeof(T));
    }
};

}  // namespace util
