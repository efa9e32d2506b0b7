/*
 * Walks one received payload with a cursor and turns its tags and length fields into member
 * lengths. Reads and skips are checked against remaining(), and seeks against the size, so the
 * offset never passes the end and remaining() cannot wrap. readTag is called for one expected
 * member at a time and repeated on Skipped; finishRecord then settles the cursor after a value.
 * Malformed input is reported by exceptions.
 */
#include "xog/services/common/tlv/TlvReader.h"

#include "xog/services/common/tlv/TlvErrors.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace xog::services::common::tlv {

namespace {

constexpr std::size_t kBytesPerPayloadByte = 16;
constexpr std::size_t kBaseBudget = 64 * 1024;

std::string unequalLengthFieldsText(const SerializationSettings& settings)
{
    // Three 20-digit numbers, two commas, the parenthesis and the terminator take 64 bytes, so
    // nothing is cut off.
    char sizes[80];
    std::snprintf(sizes, sizeof sizes, "%lu,%lu,%lu)", static_cast<unsigned long>(settings.arrayLengthFieldSize),
                  static_cast<unsigned long>(settings.structLengthFieldSize),
                  static_cast<unsigned long>(settings.stringLengthFieldSize));
    return std::string(errors::kUnequalLengthFields) + sizes;
}

}  // namespace

std::size_t TlvReader::budgetFor(std::size_t size)
{
    // Dividing the limit avoids overflow in the product below; too large a size saturates. A size
    // of 100 gives 1600 + 65536 = 67136.
    if (size > (std::numeric_limits<std::size_t>::max() - kBaseBudget) / kBytesPerPayloadByte) {
        return std::numeric_limits<std::size_t>::max();
    }
    return size * kBytesPerPayloadByte + kBaseBudget;
}

TlvReader::TlvReader(const std::uint8_t* data, std::size_t size)
    : m_data(data), m_size(size), m_budget(budgetFor(size))
{
}

void TlvReader::readBytes(std::size_t count, std::uint8_t* destination)
{
    if (destination == nullptr) {
        throw std::invalid_argument(errors::kNullDestination);
    }
    if (count > remaining()) {
        throw std::out_of_range(errors::kReadBeyondEnd);
    }
    // memcpy must not get a null source even for zero bytes, which an empty payload may have.
    if (count > 0) {
        std::memcpy(destination, m_data + m_offset, count);
    }
    m_offset += count;
}

void TlvReader::skipBytes(std::uint64_t count)
{
    // Compared in 64 bits before the cast, so a narrower size_t cannot truncate a huge count into
    // a valid one.
    if (count > remaining()) {
        throw std::out_of_range(errors::kReadBeyondEnd);
    }
    m_offset += static_cast<std::size_t>(count);
}

void TlvReader::seek(std::size_t offset)
{
    // An offset equal to the size is allowed: it is the end position.
    if (offset > m_size) {
        throw std::out_of_range(errors::kSeekBeyondEnd);
    }
    m_offset = offset;
}

std::uint64_t TlvReader::readUnsigned(std::size_t width, const SerializationSettings& settings)
{
    if (width > remaining()) {
        throw std::out_of_range(errors::kReadBeyondEnd);
    }
    const std::uint8_t* bytes = m_data + m_offset;
    std::uint64_t value = 0;
    // Bytes 34 12 (hex) give 0x1234 here and 0x3412 below; any code other than kLittleEndian reads
    // as big-endian.
    if (settings.byteOrder == kLittleEndian) {
        for (std::size_t i = width; i > 0; --i) {
            value = (value << 8) | bytes[i - 1];
        }
    } else {
        for (std::size_t i = 0; i < width; ++i) {
            value = (value << 8) | bytes[i];
        }
    }
    m_offset += width;
    return value;
}

std::size_t TlvReader::lengthFieldSize(unsigned wireType, const SerializationSettings& settings)
{
    switch (wireType) {
    case 4:
        // Wire type 4 does not say which configured size applies, so all three must agree.
        if (settings.arrayLengthFieldSize != settings.structLengthFieldSize ||
            settings.structLengthFieldSize != settings.stringLengthFieldSize || settings.arrayLengthFieldSize == 0) {
            throw std::runtime_error(unequalLengthFieldsText(settings));
        }
        return settings.arrayLengthFieldSize;
    case 5:
        return 1;
    case 6:
        return 2;
    case 7:
        return 4;
    default:
        return 0;
    }
}

std::uint64_t TlvReader::readLengthField(std::size_t size, const SerializationSettings& settings)
{
    // Three equal configured sizes of 3 pass the wire type 4 check and are refused here.
    if (size != 1 && size != 2 && size != 4) {
        throw std::invalid_argument(errors::kInvalidLengthFieldSize);
    }
    return readUnsigned(size, settings);
}

std::size_t TlvReader::endPosition(std::size_t offset, std::uint64_t length) const
{
    // Must come first, or the marker would fail the overflow test below.
    if (length == kRestOfBuffer) {
        return m_size;
    }
    if (length > std::numeric_limits<std::size_t>::max() - offset) {
        throw std::overflow_error(errors::kSizeOverflow);
    }
    const std::size_t end = offset + static_cast<std::size_t>(length);
    if (end > m_size) {
        throw std::out_of_range(errors::kInvalidEndPosition);
    }
    return end;
}

std::uint64_t TlvReader::memberLength(unsigned wireType, const SerializationSettings& settings)
{
    if (!hasLengthField(wireType)) {
        // Wire type 3 gives 1 << 3 = 8 bytes.
        return std::uint64_t{1} << wireType;
    }
    return readLengthField(lengthFieldSize(wireType, settings), settings);
}

TagResult TlvReader::readTag(const Tag& expected, TagList tags, const SerializationSettings& settings,
                             std::size_t structEnd)
{
    if (m_offset >= m_size || m_offset >= structEnd) {
        return {TagOutcome::Absent, 0};
    }
    const std::size_t tagStart = m_offset;
    // Tags are big-endian whatever byte order the caller's settings give for lengths.
    const auto received = static_cast<std::uint16_t>(readUnsigned(2, kSettings));
    const unsigned receivedId = dataId(received);
    const unsigned receivedType = wireType(received);

    if (receivedId == dataId(expected)) {
        const unsigned expectedType = wireType(expected);
        // Length-prefixed types are interchangeable: 5 is accepted where 4 is expected, and its
        // own one-byte length is read. Fixed widths must match exactly.
        if (receivedType != expectedType && !(hasLengthField(receivedType) && hasLengthField(expectedType))) {
            throw std::runtime_error(errors::kInvalidWireType);
        }
        return {TagOutcome::Found, memberLength(receivedType, settings)};
    }
    for (const Tag& known : tags) {
        if (dataId(known) == receivedId) {
            // The tag belongs to another member of this struct, so it is put back for the call
            // that expects it.
            seek(tagStart);
            return {TagOutcome::Absent, 0};
        }
    }
    if (tags.empty()) {
        throw std::runtime_error(errors::kNoTagList);
    }
    // memberLength first moves the cursor past any length field, then the value itself is skipped.
    skipBytes(memberLength(receivedType, settings));
    return {TagOutcome::Skipped, 0};
}

void TlvReader::charge(std::size_t bytes)
{
    if (bytes > m_budget) {
        // With the budget emptied, any later nonzero charge fails too.
        m_budget = 0;
        throw std::length_error(errors::kSampleTooLarge);
    }
    m_budget -= bytes;
}

void finishRecord(TlvReader& reader, std::size_t start, std::uint64_t length)
{
    // Needs a start at or before the cursor. With length 10 and 6 bytes consumed, the last 4 are
    // skipped.
    const std::size_t consumed = reader.offset() - start;
    if (consumed > length) {
        throw std::out_of_range(errors::kRecordTooSmall);
    }
    reader.skipBytes(length - consumed);
}

}  // namespace xog::services::common::tlv
