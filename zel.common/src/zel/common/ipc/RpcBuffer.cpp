// The tagged binary stream: raw bytes, tagged writes and reads, peeks and the IPC send and call.
#include "zel/common/ipc/RpcBuffer.h"

#include <algorithm>
#include <cstring>

#include "zel/common/ipc/Object.h"
#include "zel/common/ipc/Request.h"

namespace zel::common::ipc {

namespace {

/// The largest length a blob or an embedded buffer carries.
constexpr std::size_t kMaxItemLength = 0x7FFFFFFF;

/// pos + n, held at the largest size_t instead of wrapping.
std::size_t advanced(std::size_t pos, std::size_t n) noexcept
{
    // Comparing against SIZE_MAX - pos keeps the test itself from wrapping. Holding the position
    // at the maximum matters because a wrapped one would land back inside the buffer and hide an
    // overrun.
    return n > SIZE_MAX - pos ? SIZE_MAX : pos + n;
}

// Tags 14 and 15 have no reader of their own but still count as 4-byte integers here. The -1 that
// marks the end falls outside the range.
bool isInt32Tag(int tag) noexcept
{
    return tag >= RpcTag::UInt8 && tag <= RpcTag::Int32Last;
}

bool isInt64Tag(int tag) noexcept
{
    return tag == RpcTag::Int64 || tag == RpcTag::UInt64;
}

bool isArrayTag(int tag) noexcept
{
    // Which of the tags 4 to 7 was found is not passed on; the element kind is chosen by the type
    // of the output vector.
    return tag >= RpcTag::ArrayFirst && tag <= RpcTag::ArrayLast;
}

}  // namespace

RpcBuffer::RpcBuffer(void* data, std::size_t length) noexcept : m_data(static_cast<char*>(data)), m_length(length) {}

// The position starts at 0, not at the vector's end, so writes overwrite existing bytes first
// unless setPosition moves it. A null pointer leaves the buffer in fixed mode over nothing, since
// m_vector alone selects the mode.
RpcBuffer::RpcBuffer(std::vector<char>* vector) noexcept : m_vector(vector) {}

// ---- state ----

std::size_t RpcBuffer::size() const noexcept
{
    return m_vector != nullptr ? m_vector->size() : m_length;
}

std::size_t RpcBuffer::capacity() const noexcept
{
    return m_vector != nullptr ? SIZE_MAX : m_length;
}

std::size_t RpcBuffer::remaining(std::size_t offset) const noexcept
{
    const std::size_t total = size();
    // Past the end this gives 0, where a plain subtraction would wrap to a huge count.
    return offset < total ? total - offset : 0;
}

std::size_t RpcBuffer::writableSpace() const noexcept
{
    if (m_vector != nullptr) {
        return SIZE_MAX - m_position;
    }
    return m_position < m_length ? m_length - m_position : 0;
}

std::size_t RpcBuffer::usedSize() const noexcept
{
    // The position can lie beyond the memory after an overrun: at position 10 over 8 fixed bytes,
    // 8 count as used.
    return std::min(size(), m_position);
}

char* RpcBuffer::base() const noexcept
{
    // Fetched anew on each use because a write that grows the vector can move its bytes. Pointers
    // handed out earlier are invalid after such a growth.
    return m_vector != nullptr ? m_vector->data() : m_data;
}

char* RpcBuffer::pointerAt(std::size_t offset) const noexcept
{
    return offset < size() ? base() + offset : nullptr;
}

void RpcBuffer::checkResult(const void*, const void*, std::int32_t result) noexcept
{
    // Here -1 means no error, so even 0 sets the flag. A result of -1 does not clear a flag set
    // earlier.
    if (result != -1) {
        m_error = true;
    }
}

int RpcBuffer::byteAt(std::size_t& offset) const noexcept
{
    // The unsigned cast keeps a byte 0xFF at 255; as a signed char it could come out as -1 and be
    // taken for the end.
    const int value = offset < size() ? static_cast<unsigned char>(base()[offset]) : -1;
    offset = advanced(offset, 1);
    return value;
}

// ---- raw bytes ----

void RpcBuffer::writeRawByte(std::uint8_t byte)
{
    const char value = static_cast<char>(byte);
    if (m_vector != nullptr) {
        if (m_position < m_vector->size()) {
            (*m_vector)[m_position] = value;
        } else {
            m_vector->push_back(value);
        }
    } else if (m_position < m_length) {
        m_data[m_position] = value;
    }
    // The position moves even when a fixed buffer had no room, so a run of writes needs one
    // failed() test at the end: three bytes into a 2-byte buffer leave position 3, an overrun.
    m_position = advanced(m_position, 1);
}

std::size_t RpcBuffer::writeRaw(const void* source, std::size_t n)
{
    std::size_t written = 0;
    if (source != nullptr && n > 0) {
        if (m_vector != nullptr) {
            // A vector write may start inside the bytes or right at their end. Starting further
            // out would leave a gap, so nothing is written then.
            if (m_position <= m_vector->size()) {
                const std::size_t end = m_position + n;
                if (end > m_vector->size()) {
                    m_vector->resize(end);
                }
                // The ranges may overlap when a buffer is copied within its own memory, which
                // memcpy does not allow. A source inside this same vector must not reach the
                // resize above; writeCopy takes care of that.
                std::memmove(m_vector->data() + m_position, source, n);
                written = n;
            }
        } else if (m_position < m_length) {
            // A fixed buffer takes what fits: 4 bytes at position 6 of 8 store 2 and return 2,
            // while the position goes on to 10 and shows the overrun.
            written = std::min(n, m_length - m_position);
            std::memmove(m_data + m_position, source, written);
        }
    }
    m_position = advanced(m_position, n);
    return written;
}

std::size_t RpcBuffer::readRaw(void* destination, std::size_t n, std::size_t& offset) const noexcept
{
    std::size_t copied = 0;
    const std::size_t total = size();
    if (offset < total && destination != nullptr && hasMemory()) {
        copied = std::min(n, total - offset);
        std::memcpy(destination, base() + offset, copied);
    }
    // Moves by the requested n, not by the bytes copied, so a short read through m_position leaves
    // the buffer overrun.
    offset = advanced(offset, n);
    return copied;
}

std::size_t RpcBuffer::readRaw(std::vector<char>& destination, std::size_t n, std::size_t& offset) const
{
    const std::size_t total = size();
    if (offset >= total) {
        destination.clear();
        offset = advanced(offset, n);
        return 0;
    }
    const std::size_t count = std::min(n, total - offset);
    const char* from = base() + offset;
    // Replaces the old contents. The destination must not be the vector this buffer reads from,
    // because assign may not take a range out of its own vector.
    destination.assign(from, from + count);
    // Unlike the pointer form, a short read stops at the end: with 3 bytes left and n = 10 the
    // offset moves by 3. Callers learn of the shortfall from the returned count.
    offset += count;
    return count;
}

// Does not check the range: offset + n must lie within the source's size. The callers ensure this
// by taking n from remaining() or usedSize(), or by comparing it with the size first.
std::size_t RpcBuffer::writeCopy(const RpcBuffer& source, std::size_t offset, std::size_t n)
{
    if (n == 0 || !source.hasMemory()) {
        return writeRaw(nullptr, 0);
    }
    // Two different RpcBuffer objects can stand over one vector, so the vectors are compared, not
    // the buffers.
    if (source.m_vector != nullptr && source.m_vector == m_vector) {
        // Growing the shared vector would move the bytes being copied.
        const std::vector<char> copy(source.base() + offset, source.base() + offset + n);
        return writeRaw(copy.data(), n);
    }
    return writeRaw(source.base() + offset, n);
}

void RpcBuffer::appendRemaining(const RpcBuffer& other)
{
    const std::size_t n = other.remaining();
    if (n > 0) {
        writeCopy(other, other.m_position, n);
    }
}

void RpcBuffer::appendWritten(const RpcBuffer& other)
{
    if (other.hasMemory()) {
        writeCopy(other, 0, other.usedSize());
    }
}

void RpcBuffer::subRange(std::size_t n, RpcBuffer& out) const noexcept
{
    const std::size_t left = remaining();
    // The result starts at position 0 with a clear error flag and points into this buffer's
    // memory. In vector mode a later write that grows the vector leaves it dangling.
    out = left == 0 ? RpcBuffer() : RpcBuffer(base() + m_position, std::min(n, left));
}

std::size_t RpcBuffer::takeSubRange(std::size_t n, RpcBuffer& out) noexcept
{
    subRange(n, out);
    // Moves by the length really taken, so asking for 8 bytes with 5 left moves 5 and causes no
    // overrun.
    m_position = advanced(m_position, out.m_length);
    return m_position;
}

// ---- tagged writes ----

std::size_t RpcBuffer::writeValue(std::uint8_t tag, const void* value, std::size_t width)
{
    // The tag is left out of the returned count. Values follow as they lie in memory, so writer
    // and reader must share the same byte order.
    writeRawByte(tag);
    return writeRaw(value, width);
}

RpcBuffer& RpcBuffer::writeBool(bool value)
{
    // The tag itself carries the value; no value bytes follow.
    writeRawByte(value ? RpcTag::True : RpcTag::False);
    return *this;
}

RpcBuffer& RpcBuffer::writeChar(char value)
{
    writeCharCount(value);
    return *this;
}

RpcBuffer& RpcBuffer::writeByte(std::uint8_t value)
{
    writeByteCount(value);
    return *this;
}

RpcBuffer& RpcBuffer::writeUInt8(std::uint8_t value)
{
    return writeTagged32(value, RpcTag::UInt8);
}

RpcBuffer& RpcBuffer::writeInt8(std::int8_t value)
{
    // Sign-extended to 32 bits before being stored: -5 goes out as 0xFFFFFFFB. readInteger64
    // relies on this when it widens the item again.
    return writeTagged32(static_cast<std::uint32_t>(static_cast<std::int32_t>(value)), RpcTag::Int8);
}

RpcBuffer& RpcBuffer::writeUInt16(std::uint16_t value)
{
    return writeTagged32(value, RpcTag::UInt16);
}

RpcBuffer& RpcBuffer::writeInt16(std::int16_t value)
{
    return writeTagged32(static_cast<std::uint32_t>(static_cast<std::int32_t>(value)), RpcTag::Int16);
}

RpcBuffer& RpcBuffer::writeInt32(std::int32_t value)
{
    return writeTagged32(static_cast<std::uint32_t>(value), RpcTag::Int32);
}

RpcBuffer& RpcBuffer::writeUInt32(std::uint32_t value)
{
    writeUInt32Count(value);
    return *this;
}

RpcBuffer& RpcBuffer::writeInt64(long value)
{
    // Always 8 bytes in the stream, whatever the width of long on the platform; the cast
    // sign-extends a narrower negative value.
    return writeTagged64(static_cast<std::uint64_t>(value), RpcTag::Int64);
}

RpcBuffer& RpcBuffer::writeInt64(long long value)
{
    return writeTagged64(static_cast<std::uint64_t>(value), RpcTag::Int64);
}

RpcBuffer& RpcBuffer::writeUInt64(unsigned long value)
{
    writeUInt64Count(value);
    return *this;
}

RpcBuffer& RpcBuffer::writeUInt64(unsigned long long value)
{
    writeUInt64Count(value);
    return *this;
}

RpcBuffer& RpcBuffer::writeFloat(float value)
{
    writeValue(RpcTag::Float, &value, sizeof value);
    return *this;
}

RpcBuffer& RpcBuffer::writeDouble(double value)
{
    writeValue(RpcTag::Double, &value, sizeof value);
    return *this;
}

RpcBuffer& RpcBuffer::writeString(const char* text)
{
    writeStringCount(text);
    return *this;
}

RpcBuffer& RpcBuffer::writeString(const std::string& text)
{
    writeStringCount(text.c_str());
    return *this;
}

RpcBuffer& RpcBuffer::writeBlob(const void* data, std::size_t length)
{
    writeBlobCount(data, length);
    return *this;
}

RpcBuffer& RpcBuffer::writeBlob(const std::vector<char>& data)
{
    return writeBlob(data.data(), data.size());
}

RpcBuffer& RpcBuffer::writeBlob(const std::vector<signed char>& data)
{
    return writeBlob(data.data(), data.size());
}

RpcBuffer& RpcBuffer::writeBlob(const std::vector<unsigned char>& data)
{
    return writeBlob(data.data(), data.size());
}

RpcBuffer& RpcBuffer::writeEmbedded(const RpcBuffer& inner)
{
    writeEmbeddedCount(inner);
    return *this;
}

RpcBuffer& RpcBuffer::writeEmbedded(const RpcBuffer& inner, RpcBuffer& outer)
{
    return outer.writeEmbedded(inner);
}

RpcBuffer& RpcBuffer::writeTagged32(std::uint32_t value, std::uint8_t tag)
{
    writeValue(tag, &value, sizeof value);
    return *this;
}

RpcBuffer& RpcBuffer::writeTagged64(std::uint64_t value, std::uint8_t tag)
{
    writeValue(tag, &value, sizeof value);
    return *this;
}

std::size_t RpcBuffer::writeUInt32Count(std::uint32_t value)
{
    return writeValue(RpcTag::UInt32, &value, sizeof value);
}

std::size_t RpcBuffer::writeUInt64Count(std::uint64_t value)
{
    return writeValue(RpcTag::UInt64, &value, sizeof value);
}

std::size_t RpcBuffer::writeStringCount(const char* text)
{
    const char* chars = text != nullptr ? text : "";
    // The terminator is part of the value, since readString finds the end by searching for it:
    // "abc" gives a count of 4.
    return writeValue(RpcTag::String, chars, std::strlen(chars) + 1);
}

std::size_t RpcBuffer::writeCharCount(char value)
{
    return writeValue(RpcTag::Char, &value, 1);
}

std::size_t RpcBuffer::writeByteCount(std::uint8_t value)
{
    return writeValue(RpcTag::Byte, &value, 1);
}

std::size_t RpcBuffer::writeBlobCount(const void* data, std::size_t length)
{
    // Data beyond the limit is cut off, and the length field holds the shortened length, so the
    // stream stays readable.
    const std::uint32_t written = static_cast<std::uint32_t>(std::min(length, kMaxItemLength));
    // The 4 length bytes belong to the returned count: a 10-byte blob that fits returns 14.
    std::size_t count = writeValue(RpcTag::Blob, &written, sizeof written);
    if (written > 0) {
        count += writeRaw(data, written);
    }
    return count;
}

std::size_t RpcBuffer::writeEmbeddedCount(const RpcBuffer& inner)
{
    // The inner position marks how much was written, so an inner buffer at position 0 embeds no
    // bytes, even over filled memory. The size bounds it in case the inner buffer was overrun.
    const std::size_t length = std::min({inner.m_position, kMaxItemLength, inner.size()});
    const std::uint32_t written = static_cast<std::uint32_t>(length);
    std::size_t count = writeValue(RpcTag::Embedded, &written, sizeof written);
    if (length > 0) {
        count += writeCopy(inner, 0, length);
    }
    return count;
}

// ---- tagged reads ----

int RpcBuffer::takeTag() noexcept
{
    if (m_position >= size()) {
        // Stepping past the end turns a read at the end into an overrun, so failed() reports it
        // although m_error stays clear.
        m_position = advanced(m_position, 1);
        return -1;
    }
    return static_cast<unsigned char>(base()[m_position++]);
}

bool RpcBuffer::takeTag(std::uint8_t expected) noexcept
{
    const int tag = takeTag();
    if (tag < 0) {
        return false;
    }
    // The wrong tag has been consumed but its value has not, so later reads start in the middle of
    // an item. The flag stays set, which lets the caller test once after a series of reads.
    if (tag != expected) {
        m_error = true;
        return false;
    }
    return true;
}

bool RpcBuffer::readValue(void* out, std::size_t width) noexcept
{
    if (readRaw(out, width, m_position) == width) {
        return true;
    }
    // Clears bytes already copied too: with 2 of 4 bytes present the result is 0, not half a
    // value. The position has still moved by the full width.
    std::memset(out, 0, width);
    return false;
}

int RpcBuffer::readIntegerItem(std::uint64_t& raw)
{
    // Set first so that each early return leaves 0 for callers that convert raw without looking at
    // the tag.
    raw = 0;
    const int tag = takeTag();
    if (tag < 0) {
        return tag;
    }
    if (isInt32Tag(tag)) {
        std::uint32_t value;
        readValue(&value, sizeof value);
        // Widened without sign; readInteger64 restores the sign from the tag.
        raw = value;
        return tag;
    }
    if (isInt64Tag(tag)) {
        readValue(&raw, sizeof raw);
        return tag;
    }
    m_error = true;
    return 0;
}

std::uint32_t RpcBuffer::readInteger32()
{
    std::uint64_t raw;
    // The range test applies to 64-bit items. The low half is returned even when the flag is set:
    // 0x100000005 gives 5 and an error, while -1 passes and gives 0xFFFFFFFF.
    if (isInt64Tag(readIntegerItem(raw)) && static_cast<std::int64_t>(raw) > 0x7FFFFFFF) {
        m_error = true;
    }
    return static_cast<std::uint32_t>(raw);
}

std::int64_t RpcBuffer::readInteger64()
{
    std::uint64_t raw;
    const int tag = readIntegerItem(raw);
    // An unsigned 32-bit value keeps its magnitude; the narrower and signed kinds sign-extend.
    if (isInt32Tag(tag) && tag != RpcTag::UInt32) {
        // The narrowing to int32_t brings the sign back: raw 0xFFFFFFFB under the Int8 tag becomes
        // -5. Under the UInt32 tag the same bits stay 4294967291.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(raw));
    }
    return static_cast<std::int64_t>(raw);
}

bool RpcBuffer::readBool()
{
    const int tag = takeTag();
    if (tag < 0) {
        return false;
    }
    if (tag != RpcTag::True && tag != RpcTag::False) {
        m_error = true;
        return false;
    }
    return tag == RpcTag::True;
}

char RpcBuffer::readChar()
{
    // A failed read also yields 0, so only failed() tells it from a stored 0.
    char value = 0;
    if (takeTag(RpcTag::Char)) {
        readValue(&value, 1);
    }
    return value;
}

std::uint8_t RpcBuffer::readByte()
{
    std::uint8_t value = 0;
    if (takeTag(RpcTag::Byte)) {
        readValue(&value, 1);
    }
    return value;
}

template <typename T>
RpcBuffer& RpcBuffer::storeInteger32(T& out)
{
    // Assigned on failure too, as 0 when the tag is wrong or bytes are missing. Narrowing sets no
    // flag: 300 read into a uint8_t gives 44.
    out = static_cast<T>(readInteger32());
    return *this;
}

template <typename T>
RpcBuffer& RpcBuffer::storeInteger64(T& out)
{
    // Unsigned targets come through int64_t without loss, as casting back to 64 bits restores the
    // same bits.
    out = static_cast<T>(readInteger64());
    return *this;
}

RpcBuffer& RpcBuffer::readInt32(std::int32_t& out) { return storeInteger32(out); }
RpcBuffer& RpcBuffer::readUInt32(std::uint32_t& out) { return storeInteger32(out); }
RpcBuffer& RpcBuffer::readInt16(std::int16_t& out) { return storeInteger32(out); }
RpcBuffer& RpcBuffer::readUInt16(std::uint16_t& out) { return storeInteger32(out); }
RpcBuffer& RpcBuffer::readInt8(std::int8_t& out) { return storeInteger32(out); }
RpcBuffer& RpcBuffer::readUInt8(std::uint8_t& out) { return storeInteger32(out); }
RpcBuffer& RpcBuffer::readInt64(long& out) { return storeInteger64(out); }
RpcBuffer& RpcBuffer::readInt64(long long& out) { return storeInteger64(out); }
RpcBuffer& RpcBuffer::readUInt64(unsigned long& out) { return storeInteger64(out); }
RpcBuffer& RpcBuffer::readUInt64(unsigned long long& out) { return storeInteger64(out); }

RpcBuffer& RpcBuffer::readFloat(float& out)
{
    // Read into a local because readValue zero-fills on missing bytes; the caller's value is thus
    // kept in that case as well.
    float value;
    if (takeTag(RpcTag::Float) && readValue(&value, sizeof value)) {
        out = value;
    }
    return *this;
}

RpcBuffer& RpcBuffer::readDouble(double& out)
{
    double value;
    if (takeTag(RpcTag::Double) && readValue(&value, sizeof value)) {
        out = value;
    }
    return *this;
}

// The pointer stays usable as long as the underlying memory does; in vector mode a growing write
// ends that.
const char* RpcBuffer::readString()
{
    if (!takeTag(RpcTag::String)) {
        return nullptr;
    }
    const std::size_t total = size();
    const char* text = pointerAt(m_position);
    const void* nul = text != nullptr ? std::memchr(text, 0, total - m_position) : nullptr;
    if (nul == nullptr) {
        // Without a terminator no text is returned, and the position goes one past the size so
        // that the failure shows as an overrun.
        m_position = advanced(total, 1);
        return nullptr;
    }
    m_position += static_cast<const char*>(nul) - text + 1;
    return text;
}

RpcBuffer& RpcBuffer::readString(std::string& out)
{
    const char* text = readString();
    out = text != nullptr ? text : "";
    return *this;
}

// Destination is either void* or std::vector<char>, which selects the readRaw overload. With a
// wrong tag or at the end the destination keeps its old contents.
template <typename Destination>
std::size_t RpcBuffer::readBlobInto(Destination& destination, std::size_t maximum)
{
    if (!takeTag(RpcTag::Blob)) {
        return 0;
    }
    std::uint32_t length;
    readValue(&length, sizeof length);
    // A separate offset is used because readRaw would move by the bytes asked for, while the
    // stream must move by the whole blob: length 100 with maximum 10 copies 10 and moves 100.
    std::size_t offset = m_position;
    const std::size_t copied = readRaw(destination, std::min<std::size_t>(maximum, length), offset);
    m_position = advanced(m_position, length);
    return copied;
}

std::size_t RpcBuffer::readBlob(void* destination, std::size_t maximum)
{
    return readBlobInto(destination, maximum);
}

std::size_t RpcBuffer::readBlob(std::vector<char>& out, std::size_t maximum)
{
    return readBlobInto(out, maximum);
}

// Layout: an array tag, a 4-byte count, then each element as a tagged item of its own, which
// readElement takes from the position.
template <typename T, typename ReadElement>
RpcBuffer& RpcBuffer::readArrayOf(std::vector<T>& out, ReadElement readElement)
{
    out.clear();
    const int tag = takeTag();
    if (tag < 0) {
        return *this;
    }
    if (!isArrayTag(tag)) {
        m_error = true;
        return *this;
    }
    std::uint32_t count;
    readValue(&count, sizeof count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Ends the loop at the end of the data, so a huge count over a few bytes costs neither
        // time nor memory. With a count of 5 and 2 elements present, the position ends 3 past the
        // end.
        if (m_position >= size()) {
            // The missing elements are empty reads of one tag byte each; none is stored.
            m_position = advanced(m_position, count - i);
            break;
        }
        // An element with a wrong tag is stored as 0 with the error flag set, and the loop goes
        // on.
        out.push_back(static_cast<T>(readElement()));
    }
    return *this;
}

RpcBuffer& RpcBuffer::readArray(std::vector<char>& out)
{
    return readArrayOf(out, [this] { return readChar(); });
}

RpcBuffer& RpcBuffer::readArray(std::vector<signed char>& out)
{
    return readArrayOf(out, [this] { return readInteger32(); });
}

RpcBuffer& RpcBuffer::readArray(std::vector<unsigned char>& out)
{
    return readArrayOf(out, [this] { return readInteger32(); });
}

template <typename T>
RpcBuffer& RpcBuffer::readBlobOrArray(std::vector<T>& out)
{
    std::uint64_t length = 0;
    // The peek leaves the position on the tag, so readArray starts from it. A blob whose length
    // field is cut short also goes there and is rejected as a wrong tag.
    if (!peekBlobLength(length)) {
        return readArray(out);
    }
    // Sized by the bytes that are there, not by the length field alone, which may be damaged.
    const std::size_t present = remaining(advanced(m_position, 1 + sizeof(std::uint32_t)));
    // A length field of 1000 with 20 bytes behind it gives 20 elements. readBlob then still moves
    // by 1000, so the damage shows as an overrun.
    out.assign(std::min<std::uint64_t>(length, present), T(0));
    readBlob(out.data(), out.size());
    return *this;
}

RpcBuffer& RpcBuffer::readVector(std::vector<char>& out)
{
    return readBlobOrArray(out);
}

RpcBuffer& RpcBuffer::readVector(std::vector<signed char>& out)
{
    return readBlobOrArray(out);
}

RpcBuffer& RpcBuffer::readVector(std::vector<unsigned char>& out)
{
    return readBlobOrArray(out);
}

std::size_t RpcBuffer::readEmbedded(RpcBuffer& out)
{
    if (!takeTag(RpcTag::Embedded)) {
        return 0;
    }
    std::uint32_t length;
    readValue(&length, sizeof length);
    std::size_t copied = 0;
    // All or nothing: if the stated length reaches past the end, `out` is not touched and the
    // position moves beyond the end.
    if (remaining() >= length) {
        // This is a write into `out`, so its position ends after the copied bytes and must be set
        // back before they are read.
        copied = out.writeCopy(*this, m_position, length);
    }
    m_position = advanced(m_position, length);
    return copied;
}

// ---- peeks ----

int RpcBuffer::peekTag() const noexcept
{
    return m_position < size() ? static_cast<unsigned char>(base()[m_position]) : -1;
}

bool RpcBuffer::peekValue(bool tagAccepted, void* out, std::size_t width) const noexcept
{
    std::size_t offset = advanced(m_position, 1);
    // A false result can leave part of the value in `out`, so callers discard it and use 0
    // instead.
    return tagAccepted && readRaw(out, width, offset) == width;
}

std::int32_t RpcBuffer::peekInt32() const noexcept
{
    std::int32_t value = 0;
    // Accepts the 4-byte tags alone; a 64-bit item that readInt32 would convert peeks as 0. A
    // UInt32 item above 0x7FFFFFFF comes out negative.
    return peekValue(isInt32Tag(peekTag()), &value, sizeof value) ? value : 0;
}

char RpcBuffer::peekChar() const noexcept
{
    char value = 0;
    return peekValue(peekTag() == RpcTag::Char, &value, 1) ? value : 0;
}

std::uint8_t RpcBuffer::peekByte() const noexcept
{
    std::uint8_t value = 0;
    return peekValue(peekTag() == RpcTag::Byte, &value, 1) ? value : 0;
}

bool RpcBuffer::peekBlobLength(std::uint64_t& length) const noexcept
{
    std::uint32_t value = 0;
    if (!peekValue(peekTag() == RpcTag::Blob, &value, sizeof value)) {
        return false;
    }
    length = value;
    return true;
}

template <typename Destination>
std::size_t RpcBuffer::peekBlobInto(Destination& destination, std::size_t maximum) const
{
    std::uint64_t length = 0;
    if (!peekBlobLength(length)) {
        return 0;
    }
    // Skips the tag and the 4-byte length. The count returned can be below the blob's length when
    // bytes are missing, and with no blob at the position the destination is left as it was.
    std::size_t offset = advanced(m_position, 1 + sizeof(std::uint32_t));
    return readRaw(destination, std::min<std::uint64_t>(maximum, length), offset);
}

std::size_t RpcBuffer::peekBlob(void* destination, std::size_t maximum) const noexcept
{
    return peekBlobInto(destination, maximum);
}

std::size_t RpcBuffer::peekBlob(std::vector<char>& out, std::size_t maximum) const
{
    return peekBlobInto(out, maximum);
}

// ---- IPC ----

namespace {

/// A request over the written bytes of a buffer.
void initWritten(Request& request, const RpcBuffer& buffer)
{
    const std::size_t used = buffer.usedSize();
    initRequest(request, used > 0 ? buffer.pointerAt(0) : nullptr, used, nullptr);
}

}  // namespace

bool RpcBuffer::call(Object& object, RpcBuffer& request, RpcBuffer& reply, std::uint32_t timeoutMs)
{
    Request outgoing;
    initWritten(outgoing, request);
    Request answer;
    // One buffer serves both directions: with 100 bytes and position 30, the first 30 go out and
    // the answer has room for 70. A vector is not grown here, so it needs bytes beyond the
    // position beforehand.
    initRequest(answer, request.pointerAt(request.m_position), request.remaining(), nullptr);
    if (object.Call(outgoing, answer, timeoutMs) && outgoing.state == RequestState::Done) {
        // The reply lies inside the request's memory and starts at position 0, ready to read. The
        // request's position has not moved, so writing to the request again overwrites the reply.
        reply = RpcBuffer(answer.data, answer.transferred);
        return true;
    }
    reply = RpcBuffer();
    return false;
}

bool RpcBuffer::send(Object& object, RpcBuffer& buffer, std::uint32_t timeoutMs)
{
    Request outgoing;
    initWritten(outgoing, buffer);
    // Both are needed: Send must return true and the request must have reached the Done state.
    return object.Send(outgoing, timeoutMs) && outgoing.state == RequestState::Done;
}

}  // namespace zel::common::ipc
