// Fuzz target: a tagged binary stream read item by item with the reader its tag calls for. Every
// value read is written again and the written stream reads back to the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zel/common/ipc/RpcBuffer.h"

namespace {

using zel::common::ipc::RpcBuffer;
namespace RpcTag = zel::common::ipc::RpcTag;

// Feeds arbitrary bytes to the stream reader and checks that reading, writing and reading again
// agree. decode() collects items until the input ends, a read fails, a tag is unknown or the item
// limit is reached. write() puts each item out again, and readBack() reads the new stream in the
// same order. A mismatch aborts the process, which the fuzzer takes as a finding.
constexpr std::size_t kMaxItems = 256;
// Bounds the recursion between readItem() and decode(). The outer stream is depth 0, so nested
// ones are decoded at depths 1 to 3; an embedded stream found at depth 3 is read as bytes but not
// entered.
constexpr int kMaxDepth = 3;

/// One value read: its tag, an integer or the bits of a floating number, or its bytes.
struct Item {
    int tag = 0;
    std::uint64_t number = 0;
    std::vector<char> bytes;

    bool operator==(const Item& other) const
    {
        return tag == other.tag && number == other.number && bytes == other.bytes;
    }
};

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

bool isInt32Tag(int tag) { return tag >= RpcTag::UInt8 && tag <= RpcTag::Int32Last; }
bool isArrayTag(int tag) { return tag >= RpcTag::ArrayFirst && tag <= RpcTag::ArrayLast; }

template <typename T>
std::uint64_t bitsOf(T value)
{
    // Zeroed first because a float fills only 4 of the 8 bytes. Comparing bits instead of values
    // also lets a NaN equal itself.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    return bits;
}

void decode(RpcBuffer& in, std::vector<Item>& items, int depth);

/// Reads the item at the position; false when its tag is none the stream knows.
bool readItem(RpcBuffer& in, Item& item, int depth)
{
    std::size_t offset = in.getPosition();
    // Only looks at the tag; the reader chosen below starts from the same position.
    item.tag = in.byteAt(offset);
    const int tag = item.tag;
    if (tag == RpcTag::True || tag == RpcTag::False) {
        item.number = in.readBool() ? 1 : 0;
    } else if (tag == RpcTag::Char) {
        const char peeked = in.peekChar();
        item.number = static_cast<unsigned char>(in.readChar());
        // After a failed read the two values need not agree, so the comparison counts only for a
        // successful one.
        check(in.failed() || static_cast<unsigned char>(peeked) == item.number);
    } else if (isArrayTag(tag)) {
        // The parity of the tag picks the element type, so both overloads of readArray() are
        // exercised.
        if (tag % 2 == 0) {
            in.readArray(item.bytes);
        } else {
            std::vector<unsigned char> elements;
            in.readArray(elements);
            item.bytes.assign(elements.begin(), elements.end());
        }
    } else if (isInt32Tag(tag)) {
        const std::int32_t peeked = in.peekInt32();
        std::uint32_t value = 0;
        in.readUInt32(value);
        item.number = value;
        check(in.failed() || static_cast<std::uint32_t>(peeked) == value);
    } else if (tag == RpcTag::Byte) {
        const std::uint8_t peeked = in.peekByte();
        item.number = in.readByte();
        check(in.failed() || peeked == item.number);
    } else if (tag == RpcTag::Int64 || tag == RpcTag::UInt64) {
        unsigned long long value = 0;
        in.readUInt64(value);
        // Signed and unsigned values share this path as raw bits; the tag kept in the item tells
        // them apart when it is written.
        item.number = value;
    } else if (tag == RpcTag::Float) {
        float value = 0;
        in.readFloat(value);
        item.number = bitsOf(value);
    } else if (tag == RpcTag::Double) {
        double value = 0;
        in.readDouble(value);
        item.number = bitsOf(value);
    } else if (tag == RpcTag::String) {
        std::string text;
        in.readString(text);
        item.bytes.assign(text.begin(), text.end());
    } else if (tag == RpcTag::Blob) {
        std::vector<char> peeked;
        in.peekBlob(peeked);
        in.readBlob(item.bytes);
        check(in.failed() || peeked == item.bytes);
    } else if (tag == RpcTag::Embedded) {
        RpcBuffer inner(&item.bytes);
        in.readEmbedded(inner);
        if (depth < kMaxDepth) {
            // Decodes a copy, so that item.bytes stays exactly as read for the later comparison.
            // The embedded bytes are arbitrary and may fail to decode, so the nested result is
            // dropped.
            std::vector<char> copy = item.bytes;
            RpcBuffer nested(copy.data(), copy.size());
            std::vector<Item> ignored;
            decode(nested, ignored, depth + 1);
        }
    } else {
        return false;
    }
    return true;
}

void decode(RpcBuffer& in, std::vector<Item>& items, int depth)
{
    // readItem() looks at a tag byte first, so at least one byte must remain.
    while (items.size() < kMaxItems && in.remaining() > 0 && !in.failed()) {
        Item item;
        // An item whose read failed is dropped, so the list holds only values that were read
        // completely.
        if (!readItem(in, item, depth) || in.failed()) {
            return;
        }
        items.push_back(item);
    }
}

void write(RpcBuffer& out, const Item& item)
{
    const int tag = item.tag;
    if (tag == RpcTag::True || tag == RpcTag::False) {
        out.writeBool(item.number != 0);
    } else if (tag == RpcTag::Char) {
        out.writeChar(static_cast<char>(item.number));
    } else if (isArrayTag(tag) || tag == RpcTag::Blob) {
        // Arrays go out as blobs, so their original tag is not in the written stream; readBack()
        // allows for that.
        out.writeBlob(item.bytes);
    } else if (isInt32Tag(tag)) {
        out.writeTagged32(static_cast<std::uint32_t>(item.number), static_cast<std::uint8_t>(tag));
    } else if (tag == RpcTag::Byte) {
        out.writeByte(static_cast<std::uint8_t>(item.number));
    } else if (tag == RpcTag::Int64 || tag == RpcTag::UInt64) {
        out.writeTagged64(item.number, static_cast<std::uint8_t>(tag));
    } else if (tag == RpcTag::Float) {
        float value;
        // Mirrors bitsOf(): copies back the same leading bytes in memory, so it works in either
        // byte order.
        std::memcpy(&value, &item.number, sizeof value);
        out.writeFloat(value);
    } else if (tag == RpcTag::Double) {
        double value;
        std::memcpy(&value, &item.number, sizeof value);
        out.writeDouble(value);
    } else if (tag == RpcTag::String) {
        out.writeString(std::string(item.bytes.begin(), item.bytes.end()));
    } else if (tag == RpcTag::Embedded) {
        std::vector<char> bytes = item.bytes;
        RpcBuffer inner(&bytes);
        inner.setPosition(bytes.size());
        out.writeEmbedded(inner);
    }
}

/// The item written for `original`, read back with the reader of what was written.
Item readBack(RpcBuffer& in, const Item& original)
{
    Item item = original;
    item.bytes.clear();
    if (isArrayTag(original.tag)) {
        // An array was written as a blob, so its own tag no longer selects the reader.
        in.readVector(item.bytes);
    } else if (!readItem(in, item, kMaxDepth)) {
        std::abort();
    }
    // readItem() stored the tag found in the written stream. With the original put back, the
    // comparison rests on the number and the bytes.
    item.tag = original.tag;
    return item;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<char> input(data, data + size);
    RpcBuffer in(input.data(), input.size());
    std::vector<Item> items;
    decode(in, items, 0);

    std::vector<char> written;
    RpcBuffer out(&written);
    for (const Item& item : items) {
        write(out, item);
    }
    check(!out.failed());

    RpcBuffer again(written.data(), written.size());
    for (const Item& item : items) {
        check(readBack(again, item) == item);
        check(!again.failed());
    }
    // Leftover bytes would mean that some item was read back shorter than it was written.
    check(again.remaining() == 0);
    return 0;
}
