// Tests of the tagged binary stream: wire bytes, conversions, overrun and error state, IPC send and call.
#include "zel/common/ipc/RpcBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "zel/common/ipc/Object.h"

namespace zel::common::ipc {
namespace {

// The narrowing keeps the low eight bits, so 0xFE and -2 give the same byte and the tables may use
// either form.
std::vector<char> bytes(std::initializer_list<int> values)
{
    std::vector<char> out;
    for (int v : values) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

/// A vector-mode writer and a reader over what it wrote.
class RpcBufferTest : public ::testing::Test {
protected:
    // Each call gives a new buffer that starts at position 0 and shares the vector, independent of
    // the writer's position.
    RpcBuffer reader() { return RpcBuffer(&wire); }

    // The vector must be declared before the writer, which is built from its address.
    std::vector<char> wire;
    RpcBuffer writer{&wire};
};

TEST_F(RpcBufferTest, IntegerWritesGiveTheTaggedBytes)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*write)(RpcBuffer&);
        std::vector<char> expected;
    };
    // A value is a tag byte followed by its bytes, lowest first. Integers of 8 and 16 bits are
    // widened to four bytes by their signedness: int8 -128 becomes 80 FF FF FF, uint8 0x80 becomes
    // 80 00 00 00. A bool has no value bytes, because its tag alone tells true (1) from false (2).
    const Case cases[] = {
        {"int32 -2", [](RpcBuffer& b) { b.writeInt32(-2); }, bytes({0x0C, 0xFE, 0xFF, 0xFF, 0xFF})},
        {"uint16 0xFFFF", [](RpcBuffer& b) { b.writeUInt16(0xFFFF); }, bytes({0x0A, 0xFF, 0xFF, 0, 0})},
        {"int16 -1", [](RpcBuffer& b) { b.writeInt16(-1); }, bytes({0x0B, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"uint8 0x80", [](RpcBuffer& b) { b.writeUInt8(0x80); }, bytes({0x08, 0x80, 0, 0, 0})},
        {"int8 -128", [](RpcBuffer& b) { b.writeInt8(-128); }, bytes({0x09, 0x80, 0xFF, 0xFF, 0xFF})},
        {"uint32", [](RpcBuffer& b) { b.writeUInt32(0x01020304); }, bytes({0x0D, 4, 3, 2, 1})},
        {"int64 -1", [](RpcBuffer& b) { b.writeInt64(-1L); },
         bytes({0x21, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"uint64 2^32", [](RpcBuffer& b) { b.writeUInt64(0x100000000ULL); }, bytes({0x22, 0, 0, 0, 0, 1, 0, 0, 0})},
        {"bools", [](RpcBuffer& b) { b.writeBool(true).writeBool(false); }, bytes({1, 2})},
        {"char and byte", [](RpcBuffer& b) { b.writeChar('a').writeByte(0xFE); }, bytes({3, 'a', 16, 0xFE})},
        {"tagged32", [](RpcBuffer& b) { b.writeTagged32(7, 14); }, bytes({14, 7, 0, 0, 0})},
        {"float 1.0", [](RpcBuffer& b) { b.writeFloat(1.0f); }, bytes({0x23, 0, 0, 0x80, 0x3F})},
    };
    for (const Case& c : cases) {
        wire.clear();
        // The writer keeps its position after the vector is cleared, so a new one is needed to
        // start at 0 again.
        writer = RpcBuffer(&wire);
        c.write(writer);
        EXPECT_EQ(wire, c.expected) << c.what;
        EXPECT_FALSE(writer.failed()) << c.what;
    }
}

TEST_F(RpcBufferTest, IntegerReadsConvertWidthsAndFlagRange)
{
    struct Case {
        const char* what;
        void (*write)(RpcBuffer&);
        std::int32_t expected;
        bool error;
    };
    // A wider integer is accepted when its value fits: int64 0x7FFFFFFF is the largest that does,
    // while 2^32 gives 0 and sets the error, as a tag of another kind does.
    const Case cases[] = {
        {"int32 -2", [](RpcBuffer& b) { b.writeInt32(-2); }, -2, false},
        {"uint16 0xFFFF", [](RpcBuffer& b) { b.writeUInt16(0xFFFF); }, 0xFFFF, false},
        {"uint64 2^32 is out of range", [](RpcBuffer& b) { b.writeUInt64(0x100000000ULL); }, 0, true},
        {"int64 -1", [](RpcBuffer& b) { b.writeInt64(-1LL); }, -1, false},
        {"int64 0x7FFFFFFF", [](RpcBuffer& b) { b.writeInt64(0x7FFFFFFFL); }, 0x7FFFFFFF, false},
        {"a float is no integer", [](RpcBuffer& b) { b.writeFloat(1.0f); }, 0, true},
        {"a string is no integer", [](RpcBuffer& b) { b.writeString("x"); }, 0, true},
    };
    for (const Case& c : cases) {
        wire.clear();
        writer = RpcBuffer(&wire);
        c.write(writer);
        RpcBuffer in = reader();
        // The odd start value shows that a failed integer read stores 0 instead of leaving the
        // output alone.
        std::int32_t value = 12345;
        in.readInt32(value);
        EXPECT_EQ(value, c.expected) << c.what;
        EXPECT_EQ(in.getError(), c.error) << c.what;
    }
}

TEST_F(RpcBufferTest, NarrowReadsTruncateWithoutError)
{
    writer.writeUInt16(0xFFFF).writeInt32(0x1234);
    RpcBuffer in = reader();
    std::int16_t narrow = 0;
    std::uint8_t byte = 0;
    // Reads into 8 and 16 bits keep the low bits without a range check: 0xFFFF becomes -1 and
    // 0x1234 becomes 0x34. This differs from the 32-bit read, which reports a value that does not
    // fit.
    in.readInt16(narrow).readUInt8(byte);
    EXPECT_EQ(narrow, -1);
    EXPECT_EQ(byte, 0x34);
    EXPECT_FALSE(in.failed());
}

TEST_F(RpcBufferTest, SixtyFourBitReadsExtendByKind)
{
    writer.writeInt8(-3).writeUInt32(0xFFFFFFFFu).writeInt32(-5).writeUInt64(0xFFFFFFFFFFULL).writeBool(true);
    RpcBuffer in = reader();
    long long fromInt8 = 0;
    long long fromUInt32 = 0;
    unsigned long fromInt32 = 0;
    unsigned long long fromUInt64 = 0;
    long fromBool = 9;
    // The stored type decides how a value is extended, not the type it is read into. The uint32
    // 0xFFFFFFFF stays 4294967295 in a signed 64-bit output, and the int32 -5 is sign-extended
    // even into an unsigned one.
    in.readInt64(fromInt8).readInt64(fromUInt32).readUInt64(fromInt32).readUInt64(fromUInt64);
    // This is checked before the next read, because a bool is not accepted as an integer and sets
    // the error.
    EXPECT_FALSE(in.failed());
    in.readInt64(fromBool);
    EXPECT_EQ(fromInt8, -3);
    EXPECT_EQ(fromUInt32, 0xFFFFFFFFLL);
    EXPECT_EQ(fromInt32, static_cast<unsigned long>(-5L));
    EXPECT_EQ(fromUInt64, 0xFFFFFFFFFFULL);
    EXPECT_EQ(fromBool, 0);
    EXPECT_TRUE(in.getError());
}

TEST_F(RpcBufferTest, WrongTagMovesPastTheTagOnly)
{
    writer.writeFloat(2.5f);
    RpcBuffer in = reader();
    std::int32_t value = 7;
    in.readInt32(value);
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(in.getError());
    // The four value bytes of the float are not skipped, so the next read would take the first of
    // them for a tag. After a wrong tag the stream is no longer in step.
    EXPECT_EQ(in.getPosition(), 1u);
}

TEST(RpcBufferFixed, ShortValueGivesZeroAndOverrunWithoutError)
{
    // Tag 12 announces four value bytes, but two are there.
    char memory[3] = {12, 1, 2};
    RpcBuffer in(memory, sizeof memory);
    std::int32_t value = 99;
    in.readInt32(value);
    EXPECT_EQ(value, 0);
    // The position moves by the full 1 + 4 bytes, past the size of 3, and that is what marks the
    // overrun. The error flag stays clear, so a caller has to ask failed(), which covers both.
    EXPECT_EQ(in.getPosition(), 5u);
    EXPECT_TRUE(in.failed());
    EXPECT_TRUE(in.isOverrun());
    EXPECT_FALSE(in.getError());
}

TEST(RpcBufferFixed, ReadAtTheEndAdvancesByOneWithoutError)
{
    char memory[1] = {1};
    RpcBuffer in(memory, sizeof memory);
    EXPECT_TRUE(in.readBool());
    EXPECT_FALSE(in.failed());  // the position equals the size: not an overrun
    double d = 4.0;
    // There is no tag left to read. The position still moves by one, from 1 to 2, which turns the
    // exact end into an overrun, and the output keeps its value.
    in.readDouble(d);
    EXPECT_EQ(d, 4.0);
    EXPECT_EQ(in.getPosition(), 2u);
    EXPECT_TRUE(in.isOverrun());
    EXPECT_FALSE(in.getError());
}

TEST_F(RpcBufferTest, FloatingValuesRoundTripAndWrongTagKeepsOutput)
{
    writer.writeDouble(-0.125).writeFloat(3.5f).writeInt32(1);
    RpcBuffer in = reader();
    double d = 0;
    float f = 0;
    float untouched = 8.0f;
    // The third value is an int32. A floating read does not convert it: it sets the error and
    // leaves the output as it was, unlike the integer reads, which store 0.
    in.readDouble(d).readFloat(f).readFloat(untouched);
    EXPECT_EQ(d, -0.125);
    EXPECT_EQ(f, 3.5f);
    EXPECT_EQ(untouched, 8.0f);
    EXPECT_TRUE(in.getError());
}

TEST_F(RpcBufferTest, BoolCharAndByteRoundTrip)
{
    writer.writeBool(false).writeChar('z').writeByte(200).writeInt32(5);
    RpcBuffer in = reader();
    EXPECT_FALSE(in.readBool());
    EXPECT_EQ(in.readChar(), 'z');
    EXPECT_EQ(in.readByte(), 200);
    EXPECT_FALSE(in.failed());
    // An int32 is not a bool, so the result is false with the error set. The result alone cannot
    // be told from a stored false.
    EXPECT_FALSE(in.readBool());
    EXPECT_TRUE(in.getError());
}

TEST_F(RpcBufferTest, StringIsReadInPlace)
{
    writer.writeString("ab");
    // A string has no length field: it is the tag, the characters and a NUL that ends it.
    EXPECT_EQ(wire, bytes({0x25, 'a', 'b', 0}));
    RpcBuffer in = reader();
    const char* text = in.readString();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "ab");
    // The pointer refers to the vector's own memory. Growing or clearing the vector may invalidate
    // it, so the text must be used or copied before that.
    EXPECT_EQ(text, wire.data() + 1);
    EXPECT_EQ(in.getPosition(), 4u);
    EXPECT_FALSE(in.failed());
}

TEST_F(RpcBufferTest, StdStringStopsAtItsFirstNul)
{
    writer.writeString(std::string("a\0b", 3));
    // The string holds three characters, but writing stops at the first NUL, so the "b" is not
    // sent and the reader stays in step.
    EXPECT_EQ(wire, bytes({0x25, 'a', 0}));
    std::string out = "old";
    reader().readString(out);
    EXPECT_EQ(out, "a");
}

TEST(RpcBufferFixed, StringWithoutNulOrTagLastIsNullAndOverrun)
{
    char unterminated[3] = {37, 'a', 'b'};
    RpcBuffer in(unterminated, sizeof unterminated);
    EXPECT_EQ(in.readString(), nullptr);
    // Without a NUL the string counts as running one byte past the end: the size is 3 and the
    // position becomes 4, which records the overrun.
    EXPECT_EQ(in.getPosition(), 4u);
    EXPECT_TRUE(in.isOverrun());

    char tagOnly[1] = {37};
    RpcBuffer last(tagOnly, sizeof tagOnly);
    std::string out = "old";
    last.readString(out);
    // The std::string version turns the missing text into an empty string, so the old content does
    // not survive a failed read.
    EXPECT_EQ(out, "");
    EXPECT_TRUE(last.failed());
    EXPECT_FALSE(last.getError());
}

TEST_F(RpcBufferTest, BlobReadCopiesUpToMaximumAndSkipsTheRest)
{
    const char data[3] = {7, 8, 9};
    // The returned count covers the four length bytes and the three data bytes but not the tag, so
    // it is 7 while the stream grows by 8.
    EXPECT_EQ(writer.writeBlobCount(data, 3), 7u);
    EXPECT_EQ(wire, bytes({0x29, 3, 0, 0, 0, 7, 8, 9}));
    RpcBuffer in = reader();
    char out[2] = {};
    EXPECT_EQ(in.readBlob(out, 2), 2u);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], 8);
    // The position moves past the whole blob, 1 + 4 + 3 bytes, although two bytes were copied, so
    // the next value can be read.
    EXPECT_EQ(in.getPosition(), 8u);
    EXPECT_FALSE(in.failed());
}

TEST_F(RpcBufferTest, BlobFromVectorsAndPeeks)
{
    writer.writeBlob(std::vector<unsigned char>{1, 2}).writeBlob(std::vector<char>{});
    RpcBuffer in = reader();
    std::uint64_t length = 0;
    ASSERT_TRUE(in.peekBlobLength(length));
    EXPECT_EQ(length, 2u);
    std::vector<char> peeked;
    EXPECT_EQ(in.peekBlob(peeked), 2u);
    EXPECT_EQ(peeked, bytes({1, 2}));
    // Peeking the length and the data has not moved the position, so the same blob is read again
    // below.
    EXPECT_EQ(in.getPosition(), 0u);
    std::vector<char> first;
    // The vector starts with content to show that an empty blob clears it.
    std::vector<char> second = {5};
    EXPECT_EQ(in.readBlob(first), 2u);
    EXPECT_EQ(in.readBlob(second), 0u);
    EXPECT_EQ(first, bytes({1, 2}));
    EXPECT_TRUE(second.empty());
    EXPECT_FALSE(in.failed());
}

TEST_F(RpcBufferTest, PeeksLeavePositionAndErrorAlone)
{
    writer.writeInt16(-4).writeChar('q');
    RpcBuffer in = reader();
    // A peek converts like a read: the stored int16 -4 is returned as an int32.
    EXPECT_EQ(in.peekInt32(), -4);
    EXPECT_EQ(in.peekChar(), 0);  // wrong tag
    EXPECT_EQ(in.peekByte(), 0);
    std::uint64_t length = 77;
    // On a wrong tag the peek reports false and keeps the output, and it does not set the error. A
    // caller can therefore try several kinds in turn.
    EXPECT_FALSE(in.peekBlobLength(length));
    EXPECT_EQ(length, 77u);
    EXPECT_EQ(in.getPosition(), 0u);
    EXPECT_FALSE(in.getError());
    std::int16_t skip;
    // Reading the int16 moves to the char behind it, whose peek now finds the right tag.
    in.readInt16(skip);
    EXPECT_EQ(in.peekChar(), 'q');
}

TEST_F(RpcBufferTest, VectorReadTakesBlobsAndArrays)
{
    // An empty blob, then an array of two characters (tag 4, count 2, two tagged chars).
    writer.writeBlob(nullptr, 0);
    const std::vector<char> array = bytes({4, 2, 0, 0, 0, 3, 'h', 3, 'i'});
    writer.writeRaw(array.data(), array.size());
    writer.writeBlob(std::vector<char>{1, 2, 3});
    RpcBuffer in = reader();
    std::vector<char> empty = {9};
    // The tag at the position selects the form to read, blob or array. The same call therefore
    // handles the three values below in turn.
    in.readVector(empty);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(in.getPosition(), 5u);
    std::vector<char> chars;
    in.readVector(chars);
    EXPECT_EQ(chars, bytes({'h', 'i'}));
    std::vector<unsigned char> blob;
    in.readVector(blob);
    EXPECT_EQ(blob, (std::vector<unsigned char>{1, 2, 3}));
    EXPECT_FALSE(in.failed());
}

TEST_F(RpcBufferTest, IntegerArrayTruncatesElements)
{
    // An array is a tag, a count and then elements that carry tags of their own, so an int32 and
    // an int8 can follow the same header.
    const std::vector<char> header = bytes({7, 2, 0, 0, 0});
    writer.writeRaw(header.data(), header.size());
    writer.writeInt32(0x1FF).writeInt8(-2);
    RpcBuffer in = reader();
    std::vector<signed char> out;
    in.readArray(out);
    // An element keeps its low eight bits: 0x1FF becomes 0xFF, which is -1 as a signed char.
    EXPECT_EQ(out, (std::vector<signed char>{-1, -2}));
    EXPECT_FALSE(in.failed());

    RpcBuffer wrong = reader();
    // Position 5 is behind the header, at the tag of the first element. That is not an array, so
    // the output is cleared and the error set.
    wrong.setPosition(5);
    std::vector<unsigned char> notArray = {1};
    wrong.readArray(notArray);
    EXPECT_TRUE(notArray.empty());
    EXPECT_TRUE(wrong.getError());
}

TEST(RpcBufferFixed, DamagedLengthsDoNotAllocateOrRunAway)
{
    // An array claiming 0xFFFFFFFF elements and a blob claiming 0xFFFFFFFF bytes over a few bytes.
    char array[7] = {4, -1, -1, -1, -1, 3, 'x'};
    RpcBuffer a(array, sizeof array);
    std::vector<char> chars;
    a.readArray(chars);
    // One element is present and one is returned; the claimed count must not decide how much
    // memory is reserved.
    EXPECT_EQ(chars, bytes({'x'}));
    EXPECT_TRUE(a.isOverrun());
    // The one real element ends at position 7. The other 0xFFFFFFFE elements add one each, as a
    // read at the end does, so the position shows how much was claimed.
    EXPECT_EQ(a.getPosition(), std::size_t{7} + 0xFFFFFFFEu);

    char blob[7] = {41, -1, -1, -1, -1, 5, 6};
    RpcBuffer b(blob, sizeof blob);
    std::vector<char> data;
    b.readVector(data);
    // For a blob the bytes that exist are returned, and the position moves by the claimed length
    // behind the five header bytes.
    EXPECT_EQ(data, bytes({5, 6}));
    EXPECT_TRUE(b.isOverrun());
    EXPECT_EQ(b.getPosition(), std::size_t{5} + 0xFFFFFFFFu);
}

TEST(RpcBufferFixed, WriteRawCopiesWhatFitsAndOverruns)
{
    char memory[6] = {};
    RpcBuffer out(memory, sizeof memory);
    out.setPosition(4);
    const char data[4] = {1, 2, 3, 4};
    // From position 4 of 6 two bytes fit. They are copied, and the position moves by all four to
    // 8, so the overrun is remembered.
    EXPECT_EQ(out.writeRaw(data, 4), 2u);
    EXPECT_EQ(out.getPosition(), 8u);
    EXPECT_TRUE(out.isOverrun());
    EXPECT_EQ(memory[4], 1);
    EXPECT_EQ(memory[5], 2);
    // Past the end the space is 0 and does not wrap around to a huge number; the used size is
    // likewise limited to the six bytes of memory.
    EXPECT_EQ(out.writableSpace(), 0u);
    EXPECT_EQ(out.usedSize(), 6u);
}

TEST_F(RpcBufferTest, VectorPositionedPastTheEndAppendsOnlyTheTag)
{
    wire = bytes({1, 2});
    writer.setPosition(5);
    writer.writeInt32(0x11223344);
    // The gap between the end at 2 and the position 5 is not filled. The tag lands at the end of
    // the vector and the value bytes are not stored, yet the position moves by the full five bytes
    // to 10, which marks the overrun.
    EXPECT_EQ(wire, bytes({1, 2, 12}));
    EXPECT_EQ(writer.getPosition(), 10u);
    EXPECT_TRUE(writer.isOverrun());
}

TEST_F(RpcBufferTest, VectorWritesOverwriteThenExtend)
{
    wire = bytes({9, 9, 9});
    writer.setPosition(1);
    const char data[4] = {1, 2, 3, 4};
    // Writing starts at index 1 of 3 bytes: two bytes are overwritten and two are appended.
    EXPECT_EQ(writer.writeRaw(data, 4), 4u);
    EXPECT_EQ(wire, bytes({9, 1, 2, 3, 4}));
    // A vector can grow, so its capacity is reported as the largest size, and the writable space
    // is that minus the position, here 5.
    EXPECT_EQ(writer.capacity(), std::numeric_limits<std::size_t>::max());
    EXPECT_EQ(writer.writableSpace(), std::numeric_limits<std::size_t>::max() - 5);
}

TEST(RpcBufferState, DerivedQuantities)
{
    char memory[4] = {10, 20, 30, 40};
    RpcBuffer b(memory, sizeof memory);
    b.setPosition(1);
    EXPECT_EQ(b.size(), 4u);
    EXPECT_EQ(b.remaining(), 3u);
    // A position beyond the end gives 0, not a wrapped difference.
    EXPECT_EQ(b.remaining(9), 0u);
    EXPECT_EQ(b.pointerAt(3), memory + 3);
    EXPECT_EQ(b.pointerAt(4), nullptr);
    std::size_t offset = 3;
    EXPECT_EQ(b.byteAt(offset), 40);
    // The offset moves on even at the end, from 4 to 5, and -1 reports that there is no byte.
    EXPECT_EQ(b.byteAt(offset), -1);
    EXPECT_EQ(offset, 5u);
    b.checkResult(nullptr, nullptr, -1);
    EXPECT_FALSE(b.getError());
    // A result of 0 sets the error, while the -1 above does not.
    b.checkResult(nullptr, nullptr, 0);
    EXPECT_TRUE(b.getError());

    RpcBuffer empty;
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.pointerAt(0), nullptr);
    char dest[2];
    std::size_t at = 0;
    // A buffer without memory copies nothing, but the offset still moves by the two bytes asked
    // for.
    EXPECT_EQ(empty.readRaw(dest, 2, at), 0u);
    EXPECT_EQ(at, 2u);
}

TEST(RpcBufferState, ReadRawIntoVectorAdvancesByTheCopiedCount)
{
    char memory[4] = {1, 2, 3, 4};
    RpcBuffer b(memory, sizeof memory);
    std::vector<char> out = {9, 9, 9, 9, 9};
    std::size_t offset = 2;
    // Two of the ten bytes are there. The vector is cut to them and the offset moves by those two.
    EXPECT_EQ(b.readRaw(out, 10, offset), 2u);
    EXPECT_EQ(out, bytes({3, 4}));
    EXPECT_EQ(offset, 4u);
    EXPECT_EQ(b.readRaw(out, 10, offset), 0u);
    // With nothing left to copy, the offset moves by the ten bytes asked for, from 4 to 14, which
    // puts it past the end.
    EXPECT_EQ(offset, 14u);
}

TEST(RpcBufferState, SubRangesAndAppends)
{
    char memory[5] = {1, 2, 3, 4, 5};
    RpcBuffer source(memory, sizeof memory);
    source.setPosition(3);
    RpcBuffer part;
    // The range is cut to the two bytes that remain. It points into the memory of the source and
    // does not copy, so that memory must outlive it.
    source.subRange(10, part);
    EXPECT_EQ(part.size(), 2u);
    EXPECT_EQ(part.pointerAt(0), memory + 3);
    // Unlike subRange, this moves the source on and returns its new position, 3 + 1 = 4.
    EXPECT_EQ(source.takeSubRange(1, part), 4u);
    EXPECT_EQ(part.size(), 1u);
    source.setPosition(5);
    source.subRange(1, part);
    EXPECT_EQ(part.size(), 0u);
    EXPECT_EQ(part.pointerAt(0), nullptr);

    std::vector<char> wire;
    RpcBuffer out(&wire);
    // The position divides the source: two bytes count as written and three as remaining, so the
    // two appends together give the whole.
    source.setPosition(2);
    out.appendWritten(source);
    out.appendRemaining(source);
    EXPECT_EQ(wire, bytes({1, 2, 3, 4, 5}));
    // Source and target share one vector here, so growing it may move the bytes that are being
    // copied. The result must still be the old content twice.
    out.appendWritten(out);  // the same vector on both sides
    EXPECT_EQ(wire, bytes({1, 2, 3, 4, 5, 1, 2, 3, 4, 5}));
}

TEST(RpcBufferEmbedded, WrittenAndReadIntoFixedAndVectorOutputs)
{
    std::vector<char> innerBytes;
    RpcBuffer inner(&innerBytes);
    inner.writeInt8(1);
    std::vector<char> wire;
    RpcBuffer outer(&wire);
    // The inner stream is 5 bytes long. The count of 9 is its four length bytes plus those 5,
    // without the tag.
    EXPECT_EQ(outer.writeEmbeddedCount(inner), 9u);
    RpcBuffer::writeEmbedded(inner, outer);
    EXPECT_EQ(wire, bytes({42, 5, 0, 0, 0, 9, 1, 0, 0, 0, 42, 5, 0, 0, 0, 9, 1, 0, 0, 0}));

    RpcBuffer in(&wire);
    char small[3] = {};
    RpcBuffer fixedOut(small, sizeof small);
    // Three of the five bytes fit. The output position still moves by 5 to show the overrun, and
    // the input moves past the whole value to 10, where the second one starts.
    EXPECT_EQ(in.readEmbedded(fixedOut), 3u);
    EXPECT_EQ(fixedOut.getPosition(), 5u);
    EXPECT_EQ(in.getPosition(), 10u);
    std::vector<char> copy;
    RpcBuffer vectorOut(&copy);
    EXPECT_EQ(in.readEmbedded(vectorOut), 5u);
    std::int8_t value = 0;
    RpcBuffer(&copy).readInt8(value);
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(in.failed());
}

TEST(RpcBufferEmbedded, TruncatedEmbeddedSkipsWithoutCopying)
{
    char memory[6] = {42, 4, 0, 0, 0, 1};
    RpcBuffer in(memory, sizeof memory);
    std::vector<char> copy;
    RpcBuffer out(&copy);
    // The stream claims four bytes and has one. An incomplete embedded stream is not copied in
    // part, unlike a blob, but the input still moves by 1 + 4 + 4 to position 9.
    EXPECT_EQ(in.readEmbedded(out), 0u);
    EXPECT_EQ(in.getPosition(), 9u);
    EXPECT_EQ(out.getPosition(), 0u);
    EXPECT_TRUE(copy.empty());
}

/// An object that answers every call with a fixed text and accepts every send.
class EchoObject : public Object {
public:
    bool Send(Request& request, std::uint32_t) override
    {
        // The bytes are copied, because the request merely points at the caller's memory.
        sent.assign(static_cast<char*>(request.data), static_cast<char*>(request.data) + request.size);
        request.state = RequestState::Done;
        return true;
    }
    void SendAsync(Request&) override {}
    bool Call(Request& request, Request& reply, std::uint32_t) override
    {
        Send(request, kNoTimeout);
        // The answer is cut to the room that the caller offers.
        const std::size_t n = std::min(reply.size, answer.size());
        std::memcpy(reply.data, answer.data(), n);
        reply.transferred = n;
        reply.state = RequestState::Done;
        // The reply is filled and Done even in the failing case, and the return value stays true,
        // so a caller has to look at the state of the request.
        request.state = fail ? RequestState::Failed : RequestState::Done;
        return true;
    }
    void CallAsync(Request&, Request&) override {}
    bool Receive(Request&, std::uint32_t) override { return false; }
    void ReceiveAsync(Request&) override {}
    bool Reply(Request&, Request&, std::uint32_t) override { return false; }
    void ReplyAsync(Request&, Request&) override {}
    void Cancel(Request&) override {}

    std::vector<char> sent;
    // These bytes are an int32 of value 7 in the tagged form.
    std::vector<char> answer = bytes({12, 7, 0, 0, 0});
    bool fail = false;
};

TEST(RpcBufferIpc, CallSendsTheWrittenBytesAndReadsTheAnswerBehindThem)
{
    char memory[16] = {};
    RpcBuffer request(memory, sizeof memory);
    // Three bytes are written, 1 for true and 2 for the char. The other 13 bytes of the memory are
    // left as room for the answer.
    request.writeBool(true).writeChar('c');
    EchoObject echo;
    RpcBuffer reply;
    ASSERT_TRUE(RpcBuffer::call(echo, request, reply));
    EXPECT_EQ(echo.sent, bytes({1, 3, 'c'}));
    // The reply is a view of the request's own memory behind the written bytes, so that memory
    // must outlive the reply.
    EXPECT_EQ(reply.pointerAt(0), memory + 3);
    EXPECT_EQ(reply.size(), 5u);
    std::int32_t value = 0;
    reply.readInt32(value);
    EXPECT_EQ(value, 7);

    echo.fail = true;
    EXPECT_FALSE(RpcBuffer::call(echo, request, reply));
    // A failed call leaves an empty reply, so the earlier answer cannot be read by mistake.
    EXPECT_EQ(reply.size(), 0u);
}

TEST(RpcBufferIpc, SendGivesTheWrittenBytes)
{
    std::vector<char> wire;
    RpcBuffer buffer(&wire);
    buffer.writeUInt8(5);
    EchoObject echo;
    EXPECT_TRUE(RpcBuffer::send(echo, buffer));
    EXPECT_EQ(echo.sent, wire);
}

}  // namespace
}  // namespace zel::common::ipc
