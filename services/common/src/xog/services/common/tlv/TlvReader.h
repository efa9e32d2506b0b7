// The cursor over one received payload: bounded reads, skips and end positions, length fields,
// the tag step of struct reading, and the memory budget of the decoded sample.
#pragma once

#include "xog/services/common/tlv/TlvSettings.h"
#include "xog/services/common/tlv/TlvTag.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace xog::services::common::tlv {

/// What the tag step found at the cursor for the expected member.
enum class TagOutcome {
    Found,    // the expected member: the cursor is on its value, `length` its size
    Absent,   // not here: the cursor is where it was
    Skipped,  // an unknown member was passed over: ask again
};

struct TagResult {
    TagOutcome outcome;
    std::uint64_t length;
};

/// The length value that stands for the rest of the buffer in endPosition.
inline constexpr std::uint64_t kRestOfBuffer = std::numeric_limits<std::uint64_t>::max();

class TlvReader {
public:
    /// Memory that a payload of `size` bytes may decode into: 16 bytes per byte plus 64 KiB.
    static std::size_t budgetFor(std::size_t size);

    /// A cursor at offset 0 of [data, data + size), which must outlive the reader.
    TlvReader(const std::uint8_t* data, std::size_t size);

    std::size_t offset() const { return m_offset; }
    std::size_t size() const { return m_size; }
    std::size_t remaining() const { return m_size - m_offset; }

    /// Copies `count` bytes to `destination` and advances.
    void readBytes(std::size_t count, std::uint8_t* destination);
    /// Advances by `count` bytes.
    void skipBytes(std::uint64_t count);
    /// Moves the cursor to `offset`.
    void seek(std::size_t offset);
    /// Reads an unsigned number of `width` (1 to 8) bytes in the settings' byte order.
    std::uint64_t readUnsigned(std::size_t width, const SerializationSettings& settings);

    /// Size of the length field of a wire type: 0 for 0-3, the configured size for 4, 1, 2, 4 for 5-7.
    static std::size_t lengthFieldSize(unsigned wireType, const SerializationSettings& settings);
    /// Reads a length field of 1, 2 or 4 bytes.
    std::uint64_t readLengthField(std::size_t size, const SerializationSettings& settings);
    /// offset + length, checked against the buffer; kRestOfBuffer gives the buffer's size.
    std::size_t endPosition(std::size_t offset, std::uint64_t length) const;

    /// The tag step for `expected` within the struct of tag list `tags` that ends at `structEnd`.
    TagResult readTag(const Tag& expected, TagList tags, const SerializationSettings& settings,
                      std::size_t structEnd);

    /// Charges `bytes` of decoded memory; beyond the budget the sample fails.
    void charge(std::size_t bytes);

private:
    std::uint64_t memberLength(unsigned wireType, const SerializationSettings& settings);

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_offset = 0;
    std::size_t m_budget;
};

/// After a value of a member, struct or array that started at `start` with the sender's
/// `length`: more consumed fails, fewer is skipped.
void finishRecord(TlvReader& reader, std::size_t start, std::uint64_t length);

}  // namespace xog::services::common::tlv
