// A media container: child elements laid out one after another behind a header and a table of
// (offset, size) pairs, all in one buffer that the container points into and does not own.
#pragma once

#include "util/IVarSizeElementNEx.h"

#include <cstdint>
#include <vector>

namespace util {

/// The data of a plain media container: nothing beyond its children.
struct MediaBaseDataNEx {};

/// Layout: headerSize bytes the container leaves to its owner, the table of one (uint32 offset,
/// uint32 size) entry per child in registration order, then the children's data back to back;
/// an offset counts from the end of the table.
template <typename Data>
class VarSizeMediaNEx : public IVarSizeElementNEx {
public:
    static constexpr std::uint64_t kTableEntrySize = 8;
    static constexpr std::uint64_t kDefaultHeaderSize = 4;

    /// Computes the total size first when it is not known yet.
    bool isValid() override;
    /// Detaches from the buffer, forgets the size and invalidates every child.
    void invalidate() override;
    /// Clears every child.
    void clear() override;
    /// The total size, computed once and kept until invalidate(): a reused container must be
    /// invalidated before its children change, or it answers the old size.
    std::uint64_t getSize() override;
    /// Lays the children and the table out in buffer (the header is not touched); ready.
    void placeAt(std::uint8_t* buffer) override;
    /// Reads the table of a buffer of size bytes and attaches every child. Ready only when the
    /// buffer holds header and table, every entry lies inside it and every child accepts its
    /// size; otherwise not ready.
    void attach(std::uint8_t* buffer, std::uint64_t size) override;
    virtual std::uint8_t* getBuffer() const { return m_buffer; }
    virtual void setSize(std::uint64_t size) { m_totalSize = size; }
    /// Nothing (false) unless the size was computed and valid; else placeAt(buffer) and ready.
    virtual bool serialize(std::uint8_t* buffer);
    virtual bool deserialize(std::uint8_t* buffer, std::uint64_t size) { return attachBuffer(buffer, size); }
    virtual bool attachBuffer(std::uint8_t* buffer, std::uint64_t size);

    bool isReady() const { return m_ready; }
    const std::vector<IVarSizeElementNEx*>& getChildren() const { return m_children; }
    std::uint64_t getHeaderSize() const { return m_headerSize; }
    /// Where the children's data begins.
    std::uint64_t getDataOffset() const { return m_headerSize + kTableEntrySize * m_children.size(); }

protected:
    explicit VarSizeMediaNEx(std::uint64_t headerSize = kDefaultHeaderSize) : m_headerSize(headerSize) {}
    /// Registration order is layout order; the child is borrowed.
    void addChild(IVarSizeElementNEx* child) { m_children.push_back(child); }

private:
    void computeSize();

    std::uint8_t* m_buffer = nullptr;
    std::uint64_t m_totalSize = 0;
    bool m_sizeValid = false;
    bool m_ready = false;
    std::vector<IVarSizeElementNEx*> m_children;
    std::uint64_t m_headerSize;
};

extern template class VarSizeMediaNEx<MediaBaseDataNEx>;

}  // namespace util
