/*
 * Gives bounds-checked, copying access to equally sized records in a borrowed buffer, where attach
 * derives the count that later reads and writes are checked against.
 */
#include "util/MediaArrayNEx.h"

namespace util {

std::uint64_t MediaArrayBaseNEx::getSize()
{
    return m_count == -1 ? 0 : static_cast<std::uint64_t>(m_count) * m_elementSize;
}

void MediaArrayBaseNEx::attach(std::uint8_t* buffer, std::uint64_t size)
{
    m_data = buffer;
    const std::uint64_t count = size / m_elementSize;
    // With 4-byte elements, 12 bytes give a count of 3, while 10 leave a remainder and give -1.
    // The upper bound keeps the cast from changing the count.
    m_count = size % m_elementSize == 0 && count <= INT32_MAX ? static_cast<std::int32_t>(count) : -1;
}

bool MediaArrayBaseNEx::holds(std::uint32_t index, std::uint64_t size) const
{
    // The sign is tested before the cast, since -1 as an unsigned number would let nearly every
    // index through.
    return m_data != nullptr && m_count >= 0 && index < static_cast<std::uint32_t>(m_count) && size == m_elementSize;
}

bool MediaArrayBaseNEx::writeElement(std::uint32_t index, const void* element, std::uint64_t size)
{
    if (!holds(index, size)) {
        return false;
    }
    std::memcpy(m_data + index * m_elementSize, element, size);
    return true;
}

bool MediaArrayBaseNEx::readElement(std::uint32_t index, void* element, std::uint64_t size) const
{
    if (!holds(index, size)) {
        return false;
    }
    std::memcpy(element, m_data + index * m_elementSize, size);
    return true;
}

}  // namespace util
