// The tagged binary stream: a cursor over fixed memory or a growable vector, each value behind a type tag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zel::common::ipc {

class Object;

/// The type tags of the stream.
namespace RpcTag {
constexpr std::uint8_t True = 1;
constexpr std::uint8_t False = 2;
constexpr std::uint8_t Char = 3;
constexpr std::uint8_t ArrayFirst = 4;
constexpr std::uint8_t ArrayLast = 7;
constexpr std::uint8_t UInt8 = 8;
constexpr std::uint8_t Int8 = 9;
constexpr std::uint8_t UInt16 = 10;
constexpr std::uint8_t Int16 = 11;
constexpr std::uint8_t Int32 = 12;
constexpr std::uint8_t UInt32 = 13;
/// The last of the tags 8 to 15 whose value is a 4-byte integer.
constexpr std::uint8_t Int32Last = 15;
constexpr std::uint8_t Byte = 16;
constexpr std::uint8_t Int64 = 33;
constexpr std::uint8_t UInt64 = 34;
constexpr std::uint8_t Float = 35;
constexpr std::uint8_t Double = 36;
constexpr std::uint8_t String = 37;
constexpr std::uint8_t Blob = 41;
constexpr std::uint8_t Embedded = 42;
}  // namespace RpcTag

/// A byte buffer for messages between processes. In fixed mode it works over caller memory of a
/// fixed length, in vector mode over a std::vector<char> it does not own, which writes extend.
/// Writers append tagged values; readers check each tag, convert integer widths and record wrong
/// tags and values out of range in the error flag instead of throwing. The position may move past
/// the end (overrun); a reader tests failed() after its reads. Copies share the memory or vector.
class RpcBuffer {
public:
    /// Fixed mode over nothing.
    RpcBuffer() noexcept = default;
    /// Fixed mode over `length` bytes at `data`.
    RpcBuffer(void* data, std::size_t length) noexcept;
    /// Vector mode over `vector` (not owned).
    explicit RpcBuffer(std::vector<char>* vector) noexcept;

    // State.
    std::size_t getPosition() const noexcept { return m_position; }
    void setPosition(std::size_t position) noexcept { m_position = position; }
    std::size_t size() const noexcept;
    std::size_t capacity() const noexcept;
    std::size_t remaining() const noexcept { return remaining(m_position); }
    std::size_t remaining(std::size_t offset) const noexcept;
    std::size_t writableSpace() const noexcept;
    std::size_t usedSize() const noexcept;
    /// The byte at the offset, null when the offset is not below the size.
    char* pointerAt(std::size_t offset) const noexcept;
    bool isOverrun() const noexcept { return m_position > size(); }
    bool failed() const noexcept { return m_error || isOverrun(); }
    bool getError() const noexcept { return m_error; }
    /// Sets the error flag when result is not -1.
    void checkResult(const void* ignored1, const void* ignored2, std::int32_t result) noexcept;
    /// The byte at the offset as 0..255, or -1 past the end; the offset advances by 1.
    int byteAt(std::size_t& offset) const noexcept;

    // Raw bytes.
    void writeRawByte(std::uint8_t byte);
    std::size_t writeRaw(const void* source, std::size_t n);
    std::size_t readRaw(void* destination, std::size_t n, std::size_t& offset) const noexcept;
    std::size_t readRaw(std::vector<char>& destination, std::size_t n, std::size_t& offset) const;
    /// Writes the other buffer's bytes from its position to its end.
    void appendRemaining(const RpcBuffer& other);
    /// Writes the other buffer's written bytes (its first min(size, position)).
    void appendWritten(const RpcBuffer& other);
    /// `out` becomes a fixed buffer over the next min(n, remaining) bytes.
    void subRange(std::size_t n, RpcBuffer& out) const noexcept;
    /// subRange, then moves past the sub-range; returns the new position.
    std::size_t takeSubRange(std::size_t n, RpcBuffer& out) noexcept;

    // Tagged writes, chaining forms.
    RpcBuffer& writeBool(bool value);
    RpcBuffer& writeChar(char value);
    RpcBuffer& writeByte(std::uint8_t value);
    RpcBuffer& writeUInt8(std::uint8_t value);
    RpcBuffer& writeInt8(std::int8_t value);
    RpcBuffer& writeUInt16(std::uint16_t value);
    RpcBuffer& writeInt16(std::int16_t value);
    RpcBuffer& writeInt32(std::int32_t value);
    RpcBuffer& writeUInt32(std::uint32_t value);
    RpcBuffer& writeInt64(long value);
    RpcBuffer& writeInt64(long long value);
    RpcBuffer& writeUInt64(unsigned long value);
    RpcBuffer& writeUInt64(unsigned long long value);
    RpcBuffer& writeFloat(float value);
    RpcBuffer& writeDouble(double value);
    RpcBuffer& writeString(const char* text);
    /// The characters up to the first NUL, and a NUL.
    RpcBuffer& writeString(const std::string& text);
    RpcBuffer& writeBlob(const void* data, std::size_t length);
    RpcBuffer& writeBlob(const std::vector<char>& data);
    RpcBuffer& writeBlob(const std::vector<signed char>& data);
    RpcBuffer& writeBlob(const std::vector<unsigned char>& data);
    /// The other buffer's written bytes as an embedded buffer.
    RpcBuffer& writeEmbedded(const RpcBuffer& inner);
    /// The same with the buffers in the opposite order: `inner` embedded into `outer`.
    static RpcBuffer& writeEmbedded(const RpcBuffer& inner, RpcBuffer& outer);
    /// Any tag with a 4-byte or 8-byte value.
    RpcBuffer& writeTagged32(std::uint32_t value, std::uint8_t tag);
    RpcBuffer& writeTagged64(std::uint64_t value, std::uint8_t tag);

    // Tagged writes, counting forms: they return the number of value bytes written after the tag.
    std::size_t writeUInt32Count(std::uint32_t value);
    std::size_t writeUInt64Count(std::uint64_t value);
    std::size_t writeStringCount(const char* text);
    std::size_t writeCharCount(char value);
    std::size_t writeByteCount(std::uint8_t value);
    std::size_t writeBlobCount(const void* data, std::size_t length);
    std::size_t writeEmbeddedCount(const RpcBuffer& inner);

    // Tagged reads.
    bool readBool();
    char readChar();
    std::uint8_t readByte();
    /// The integer reads convert from any integer tag and truncate to the target's width unchecked.
    RpcBuffer& readInt32(std::int32_t& out);
    RpcBuffer& readUInt32(std::uint32_t& out);
    RpcBuffer& readInt16(std::int16_t& out);
    RpcBuffer& readUInt16(std::uint16_t& out);
    RpcBuffer& readInt8(std::int8_t& out);
    RpcBuffer& readUInt8(std::uint8_t& out);
    RpcBuffer& readInt64(long& out);
    RpcBuffer& readInt64(long long& out);
    RpcBuffer& readUInt64(unsigned long& out);
    RpcBuffer& readUInt64(unsigned long long& out);
    /// A wrong tag leaves the output unchanged.
    RpcBuffer& readFloat(float& out);
    RpcBuffer& readDouble(double& out);
    /// The NUL-terminated text inside the buffer's memory (no copy), or null.
    const char* readString();
    RpcBuffer& readString(std::string& out);
    /// Copies up to `maximum` bytes of a blob and moves past the whole blob; returns the bytes copied.
    std::size_t readBlob(void* destination, std::size_t maximum);
    std::size_t readBlob(std::vector<char>& out, std::size_t maximum = SIZE_MAX);
    /// An array of tag-3 characters, or of integers truncated to the element width.
    RpcBuffer& readArray(std::vector<char>& out);
    RpcBuffer& readArray(std::vector<signed char>& out);
    RpcBuffer& readArray(std::vector<unsigned char>& out);
    /// A blob when one follows, else an array.
    RpcBuffer& readVector(std::vector<char>& out);
    RpcBuffer& readVector(std::vector<signed char>& out);
    RpcBuffer& readVector(std::vector<unsigned char>& out);
    /// Copies an embedded buffer into `out` at its position; returns the bytes copied.
    std::size_t readEmbedded(RpcBuffer& out);

    // Peeks: the position and the error flag stay; a wrong tag or missing bytes give 0 or false.
    std::int32_t peekInt32() const noexcept;
    char peekChar() const noexcept;
    std::uint8_t peekByte() const noexcept;
    std::size_t peekBlob(void* destination, std::size_t maximum) const noexcept;
    std::size_t peekBlob(std::vector<char>& out, std::size_t maximum = SIZE_MAX) const;
    bool peekBlobLength(std::uint64_t& length) const noexcept;

    // IPC: the written bytes as a request through an IPC object.
    /// Calls `object` with the written bytes of `request`; the answer is received into the bytes of
    /// `request` after its position, and `reply` becomes a fixed buffer over it. False (and `reply`
    /// empty) unless the call finished Done.
    static bool call(Object& object, RpcBuffer& request, RpcBuffer& reply, std::uint32_t timeoutMs = 0xFFFFFFFFu);
    /// Sends the written bytes of `buffer`; true when the send finished Done.
    static bool send(Object& object, RpcBuffer& buffer, std::uint32_t timeoutMs = 0xFFFFFFFFu);

private:
    bool hasMemory() const noexcept { return m_vector != nullptr || m_data != nullptr; }
    char* base() const noexcept;
    /// writeRaw of n bytes of `source` from `offset`, safe when both share one vector.
    std::size_t writeCopy(const RpcBuffer& source, std::size_t offset, std::size_t n);
    /// The tag byte, then the value; returns the value bytes written.
    std::size_t writeValue(std::uint8_t tag, const void* value, std::size_t width);
    /// Common start of a tagged read: the tag, or -1 at the end (the position then moves by 1).
    int takeTag() noexcept;
    /// takeTag for one accepted tag; another tag sets the error flag. True when it was that tag.
    bool takeTag(std::uint8_t expected) noexcept;
    /// Reads `width` value bytes at the position (which moves by `width`); zero-filled and false
    /// when not all of them are there.
    bool readValue(void* out, std::size_t width) noexcept;
    template <typename Destination>
    std::size_t readBlobInto(Destination& destination, std::size_t maximum);
    /// The next integer item: its tag (-1 at the end; 0 for any other tag, which sets the error
    /// flag) and its value bytes, a 4-byte value in the low half; 0 when bytes are missing.
    int readIntegerItem(std::uint64_t& raw);
    std::uint32_t readInteger32();
    std::int64_t readInteger64();
    template <typename T>
    RpcBuffer& storeInteger32(T& out);
    template <typename T>
    RpcBuffer& storeInteger64(T& out);
    template <typename T, typename ReadElement>
    RpcBuffer& readArrayOf(std::vector<T>& out, ReadElement readElement);
    template <typename T>
    RpcBuffer& readBlobOrArray(std::vector<T>& out);
    /// The tag at the position, -1 at the end.
    int peekTag() const noexcept;
    /// The value bytes after the tag at the position when the tag is accepted and all are there.
    bool peekValue(bool tagAccepted, void* out, std::size_t width) const noexcept;
    template <typename Destination>
    std::size_t peekBlobInto(Destination& destination, std::size_t maximum) const;

    char* m_data = nullptr;
    std::size_t m_length = 0;
    std::size_t m_position = 0;
    bool m_error = false;
    std::vector<char>* m_vector = nullptr;
};

}  // namespace zel::common::ipc
