// File blocks: headers, primitives, the bounded payload reader, RawMemBuffer and the id visitors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "utmemory.h"
#include "vptestcontext.h"
#include "zel/pos/vp/rawmembuffer.h"
#include "zel/pos/vp/rawmembufferdbid.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vpfileblock.h"
#include "zel/nav/middleware/interface/types/idtypes/GenericIdType.h"

using namespace vp_test;

namespace {

namespace idtypes = zel::nav::middleware::interface::types::idtypes;
using vpns = zel::nav::sdk::positioning::vp::RawMemBufferDBIdSerializer;
using vpnd = zel::nav::sdk::positioning::vp::RawMemBufferDBIdDeserializer;

// The tags make the id types below distinct from one another. Id9 is declared with size 8, yet its
// Bytes hold nine values, the eight plus one more.
struct Tag6 {};
struct Tag9 {};
struct Tag3 {};
using Id6 = idtypes::GenericIdType<6, false, false, Tag6>;
using Id9 = idtypes::GenericIdType<8, false, true, Tag9>;
using Id3 = idtypes::GenericIdType<3, false, false, Tag3>;

TEST(FileHeader, WritesFourBytesAndReadsThemBackWithAndWithoutSwap)
{
    VPTestContext ctx;
    {
        MemoryOutput out(&ctx.utilities);
        EXPECT_EQ(0, vpFileWriteHeader(ctx.hErr, out.hIO, 16, 3, 0x0102));
        // The length 0x0102 is stored low byte first, as 02 01. The explicit count of 4 fixes the
        // string's size whatever bytes it holds.
        EXPECT_EQ(std::string("\x10\x03\x02\x01", 4), out.bytes());
    }
    // Two headers and one spare byte. The first stores its length as 00 06 and needs the swap, the
    // second as 06 00 and does not; both give 6.
    MemoryInput in(&ctx.utilities, std::string("\x05\x00\x00\x06\x05\x00\x06\x00\x07", 9));
    VPHeader header{};
    EXPECT_EQ(1, vpFileReadHeader(ctx.hErr, in.hIO, &header, 1));
    EXPECT_EQ(5, header.ui8Type);
    EXPECT_EQ(0, header.ui8Id);
    EXPECT_EQ(6, header.ui16Length);
    EXPECT_EQ(1, vpFileReadHeader(ctx.hErr, in.hIO, &header, 0));
    EXPECT_EQ(6, header.ui16Length);
    // One byte left: the end of the file, the header zeroed.
    EXPECT_EQ(0, vpFileReadHeader(ctx.hErr, in.hIO, &header, 0));
    EXPECT_EQ(0, header.ui8Type);
    EXPECT_EQ(0, header.ui16Length);
}

TEST(FileHeader, AFailedWriteIsReported)
{
    VPTestContext ctx;
    // Room for two bytes, while a header needs four.
    MemoryOutput out(&ctx.utilities, 2);
    EXPECT_LT(vpFileWriteHeader(ctx.hErr, out.hIO, 5, 0, 6), 0);
}

TEST(FileHeader, MemoryHeadersDecodeAndANullSourceChangesNothing)
{
    const uint8_t bytes[] = {0x14, 0x00, 0x00, 0x09};
    VPHeader header{1, 2, 3};
    // A null source also returns 0, so the result alone does not tell whether the header was
    // filled.
    EXPECT_EQ(0, vpMemReadHeader(nullptr, &header, 0));
    EXPECT_EQ(3, header.ui16Length);
    EXPECT_EQ(0, vpMemReadHeader(bytes, &header, 1));
    EXPECT_EQ(20, header.ui8Type);
    EXPECT_EQ(9, header.ui16Length);
}

TEST(FileBlocks, KnownTypesAreThoseOfTheTable)
{
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int type = 0; type < 256; ++type) {
        const bool known = (type >= 3 && type <= 8) || (type >= 15 && type <= 26);
        EXPECT_EQ(known, vpIsKnownBlockType(static_cast<uint8_t>(type))) << type;
    }
}

TEST(Primitives, ANullCursorOnlyCountsAndReadsSwapOnRequest)
{
    uint16_t count = 0;
    uint8_t* nullCursor = nullptr;
    // With a null cursor the write functions only add up sizes, here 4 + 8 = 12, so the code that
    // writes a block can also measure it.
    vpWriteUint32(7, &nullCursor, &count);
    vpWriteDouble(1.0, &nullCursor, &count);
    EXPECT_EQ(12, count);
    EXPECT_EQ(nullptr, nullCursor);

    uint8_t buf[16] = {};
    uint8_t* cursor = buf;
    // 0xFFFE plus two bytes wraps to 0, and one more byte makes 1.
    count = 0xFFFE;
    vpWriteUint16(0x1234, &cursor, &count);
    vpWriteUint8(0xAB, &cursor, &count);
    EXPECT_EQ(1, count);  // wraps like the length field
    const uint8_t* in = buf;
    uint16_t swapped = 0;
    uint8_t byte = 0;
    vpReadUint16(&swapped, &in, 1);
    vpReadUint8(&byte, &in, 1);
    EXPECT_EQ(0x3412, swapped);
    EXPECT_EQ(0xAB, byte);
    uint32_t v = 0x11223344;
    vpSwap4(&v);
    EXPECT_EQ(0x44332211u, v);
}

TEST(PayloadReader, AReadPastTheLengthYieldsZeroAndMarks)
{
    const uint8_t bytes[] = {1, 2, 3};
    VPPayloadReader reader(bytes, 3, 0);
    EXPECT_EQ(0x0201, reader.U16());
    // Four bytes are asked for and one is left, so the read gives 0 and consumes nothing. The U8
    // below would fit into that byte, but a failed reader keeps returning 0.
    EXPECT_EQ(0u, reader.U32());
    EXPECT_TRUE(reader.Failed());
    EXPECT_EQ(1u, reader.Remaining());
    EXPECT_EQ(0, reader.U8());  // stays failed
}

class RawBuffer : public ::testing::Test {
protected:
    // ctx comes first so that buffer is destroyed while the utilities that supplied its block
    // still exist.
    VPTestContext ctx;
    RawMemBuffer buffer;
};

TEST_F(RawBuffer, APutThatDoesNotFitAdvancesButStoresNothing)
{
    // The capacity is the product of the last two arguments, here four bytes. The first put fills
    // it and the second is one byte too many.
    ASSERT_EQ(0, buffer.Create(&ctx.utilities, 1, 4));
    buffer.PutUint32(0xA1B2C3D4);
    buffer.PutUint8(0x55);
    // The position counts the rejected byte as well, so it shows the size that would have been
    // needed.
    EXPECT_EQ(5u, buffer.GetWritePosition());
    EXPECT_TRUE(buffer.Overflowed());
    EXPECT_EQ(0xA1B2C3D4u, buffer.GetUint32());
    EXPECT_EQ(0, buffer.GetUint8());
    EXPECT_TRUE(buffer.ReadFailed());
}

TEST_F(RawBuffer, WithoutABlockItCountsTheSizeOfAPayload)
{
    buffer.PutUint8(1);
    buffer.PutInt16(-2);
    buffer.PutFloat(1.5f);
    buffer.PutDouble(2.5);
    // 1 + 2 + 4 + 8 bytes. Puts without a block advance the position, whereas a get fails.
    EXPECT_EQ(15u, buffer.GetWritePosition());
    EXPECT_EQ(nullptr, buffer.GetBlock());
    EXPECT_EQ(0u, buffer.GetUint32());
    EXPECT_TRUE(buffer.ReadFailed());
}

TEST_F(RawBuffer, ValuesRoundTripAndSwapWhenTheFlagIsSet)
{
    ASSERT_EQ(0, buffer.Create(&ctx.utilities, 4, 8));
    buffer.PutUint16(0x0102);
    buffer.PutInt32(-5);
    buffer.PutDouble(-1.25);
    buffer.PutUint32(0x01020304);
    EXPECT_EQ(0x0102, buffer.GetUint16());
    EXPECT_EQ(-5, buffer.GetInt32());
    EXPECT_EQ(-1.25, buffer.GetDouble());
    // The flag acts on the gets that follow and leaves the stored bytes alone, so the three values
    // read above were not affected.
    buffer.SetSwap(1);
    EXPECT_EQ(0x04030201u, buffer.GetUint32());
    EXPECT_FALSE(buffer.ReadFailed());
}

TEST_F(RawBuffer, CreateReplacesTheBlockAndResetZeroesIt)
{
    // Blocks in use before the first Create. The comparison at the end shows that neither the
    // replaced block nor the second one is still held.
    utMemStats_t before{};
    ASSERT_EQ(0, utMemGetStats(ctx.hMem, &before));
    ASSERT_EQ(0, buffer.Create(&ctx.utilities, 1, 8));
    buffer.PutUint32(9);
    // No Free in between: Create itself releases the old block, and both positions start again at
    // 0.
    ASSERT_EQ(0, buffer.Create(&ctx.utilities, 2, 8));
    EXPECT_EQ(16u, buffer.GetCapacity());
    EXPECT_EQ(0u, buffer.GetWritePosition());
    EXPECT_EQ(0u, buffer.GetUint32());
    buffer.PutUint32(9);
    buffer.Reset();
    EXPECT_EQ(0u, buffer.GetUint32());
    EXPECT_EQ(0, buffer.Free());
    // Reset must also cope with a buffer that has no block.
    buffer.Reset();
    EXPECT_EQ(0u, buffer.GetCapacity());
    utMemStats_t stats{};
    ASSERT_EQ(0, utMemGetStats(ctx.hMem, &stats));
    EXPECT_EQ(before.ui32BlocksInUse, stats.ui32BlocksInUse);
}

TEST_F(RawBuffer, AFailedAllocationLeavesNoBlock)
{
    // A pool of 64 KiB cannot supply the 1 MiB asked for below.
    VPTestContext small(1 << 16);
    EXPECT_LT(buffer.Create(&small.utilities, 1, 1 << 20), 0);
    EXPECT_EQ(nullptr, buffer.GetBlock());
    EXPECT_EQ(0u, buffer.GetCapacity());
}

TEST_F(RawBuffer, IdsSerialiseInWordHalfWordAndByteGroups)
{
    Id6 link(Id6::Bytes{1, 2, 3, 4, 5, 6});
    Id9 domain(Id9::Bytes{1, 2, 3, 4, 5, 6, 7, 8, 1});
    Id3 small(Id3::Bytes{7, 8, 9});
    // A buffer without a block measures the ids first: 4 + 2 bytes, then 4 + 4 + 1, then 2 + 1,
    // which gives the 18 bytes allocated below.
    RawMemBuffer counter;
    vpns countIds(counter);
    link.accept(countIds);
    EXPECT_EQ(6u, counter.GetWritePosition());
    domain.accept(countIds);
    EXPECT_EQ(15u, counter.GetWritePosition());
    small.accept(countIds);
    EXPECT_EQ(18u, counter.GetWritePosition());

    ASSERT_EQ(0, buffer.Create(&ctx.utilities, 1, 18));
    vpns writer(buffer);
    link.accept(writer);
    domain.accept(writer);
    small.accept(writer);
    Id6 link2;
    Id9 domain2;
    Id3 small2;
    // The 18 bytes hold nothing but the ids, with no type or length in between, so they must be
    // read in the order they were written.
    vpnd reader(buffer);
    link2.accept(reader);
    domain2.accept(reader);
    small2.accept(reader);
    EXPECT_EQ(link.bytes(), link2.bytes());
    EXPECT_EQ(domain.bytes(), domain2.bytes());
    EXPECT_EQ(small.bytes(), small2.bytes());

    // A swapped buffer reverses the bytes within each group: {4,3,2,1}, {6,5}.
    buffer.SetReadPosition(0);
    buffer.SetSwap(1);
    // The reader is reused: it works on the buffer itself and so picks up the new read position
    // and the swap flag.
    Id6 swapped;
    swapped.accept(reader);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ((Id6::Bytes{4, 3, 2, 1, 6, 5}), swapped.bytes());
}

}  // namespace
