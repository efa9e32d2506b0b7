/*
 * Lays child elements out in one borrowed buffer and finds them again through an offset table. For
 * writing, getSize or isValid first sums up the children, then serialize places them and fills in
 * the table. For reading, attachBuffer walks the table and hands each child its slice. A container
 * is itself an element, so containers can nest.
 */
#include "util/VarSizeMediaNEx.h"

#include <cstring>

namespace util {

namespace {
// Copying bytes avoids any demand on the alignment of the table inside the buffer.
void putTableWord(std::uint8_t* at, std::uint32_t value) { std::memcpy(at, &value, sizeof value); }

std::uint32_t tableWord(const std::uint8_t* at)
{
    std::uint32_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}
}  // namespace

template <typename Data>
bool VarSizeMediaNEx<Data>::isValid()
{
    // A total of 0 stands for "not computed". An invalid child puts it back to 0, so the next call
    // tries again.
    if (m_totalSize == 0) {
        computeSize();
    }
    return m_sizeValid;
}

template <typename Data>
void VarSizeMediaNEx<Data>::invalidate()
{
    m_buffer = nullptr;
    m_totalSize = 0;
    m_sizeValid = false;
    m_ready = false;
    for (IVarSizeElementNEx* child : m_children) {
        child->invalidate();
    }
}

template <typename Data>
void VarSizeMediaNEx<Data>::clear()
{
    for (IVarSizeElementNEx* child : m_children) {
        child->clear();
    }
}

template <typename Data>
std::uint64_t VarSizeMediaNEx<Data>::getSize()
{
    if (m_totalSize == 0) {
        computeSize();
    }
    return m_totalSize;
}

template <typename Data>
void VarSizeMediaNEx<Data>::computeSize()
{
    m_totalSize = getDataOffset();
    for (IVarSizeElementNEx* child : m_children) {
        if (!child->isValid()) {
            m_totalSize = 0;
            m_sizeValid = false;
            return;
        }
        m_totalSize += child->getSize();
    }
    m_sizeValid = true;
}

template <typename Data>
void VarSizeMediaNEx<Data>::placeAt(std::uint8_t* buffer)
{
    m_buffer = buffer;
    // With a 4-byte header and two children of 8 and 12 bytes, the data starts at 4 + 2*8 = 20.
    // The table then holds (0, 8) and (8, 12), and the children live at 20 and 28.
    std::uint8_t* const data = buffer + getDataOffset();
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        const std::uint64_t size = m_children[i]->getSize();
        m_children[i]->placeAt(data + offset);
        std::uint8_t* const entry = buffer + m_headerSize + kTableEntrySize * i;
        putTableWord(entry, static_cast<std::uint32_t>(offset));
        putTableWord(entry + 4, static_cast<std::uint32_t>(size));
        offset += size;
    }
    m_ready = true;
}

template <typename Data>
void VarSizeMediaNEx<Data>::attach(std::uint8_t* buffer, std::uint64_t size)
{
    m_buffer = buffer;
    m_totalSize = size;
    m_ready = false;
    const std::uint64_t dataOffset = getDataOffset();
    if (buffer == nullptr || size < dataOffset) {
        return;
    }
    const std::uint64_t dataSize = size - dataOffset;
    bool fits = true;
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        const std::uint8_t* const entry = buffer + m_headerSize + kTableEntrySize * i;
        const std::uint64_t offset = tableWord(entry);
        const std::uint64_t childSize = tableWord(entry + 4);
        // Both words were widened to 64 bits, so the sum cannot wrap around and slip past the
        // limit. A bad entry invalidates its own child only; the loop goes on and attaches the
        // rest, but the container ends up not ready.
        if (offset + childSize > dataSize) {
            m_children[i]->invalidate();
            fits = false;
            continue;
        }
        m_children[i]->attach(buffer + dataOffset + offset, childSize);
        fits = fits && m_children[i]->isValid();
    }
    m_ready = fits;
}

template <typename Data>
bool VarSizeMediaNEx<Data>::serialize(std::uint8_t* buffer)
{
    // Only computeSize sets this flag, so getSize or isValid must have run before, which is also
    // how the caller learns how large the buffer has to be.
    if (!m_sizeValid || buffer == nullptr) {
        return false;
    }
    placeAt(buffer);
    return m_ready;
}

template <typename Data>
bool VarSizeMediaNEx<Data>::attachBuffer(std::uint8_t* buffer, std::uint64_t size)
{
    attach(buffer, size);
    return m_ready;
}

// The member definitions live here and the header declares this instance extern, so another data
// type would need its own line.
template class VarSizeMediaNEx<MediaBaseDataNEx>;

}  // namespace util
