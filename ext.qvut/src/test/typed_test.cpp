// Portable typed reads and writes, byte swapping, CRC-16 and the fixed-point functions.
#include <string.h>

#include <cmath>

#include <gtest/gtest.h>

#include "testsem.h"
#include "utcrc.h"
#include "utfix.h"
#include "utfixsin.h"
#include "utiocb.h"

using namespace qvut_test;

namespace {

// Tests typed reads and writes over a 64-byte memory buffer, and then the CRC and fixed-point
// functions, which need no fixture. The fixture opens the I/O object so that values can be
// written, the position set back to the start and the same bytes read again. Reads must follow the
// order and sizes of the writes, as no type information is stored with the values. The fixed-point
// tests compare with exact results where these exist and with the floating-point library
// elsewhere.
class Typed : public ::testing::Test {
protected:
    TestContext ctx;
    unsigned char buffer[64] = {};
    utIOMemApp_t app{};
    utIO_o *hIO = nullptr;
    void SetUp() override
    {
        app.ui32Capacity = sizeof(buffer);
        app.pBase = buffer;
        ASSERT_EQ(0, utIOCreate(&hIO, &ctx.engine, &utIOMemCallBacks, 2, UT_IO_DATA_BINARY, &app));
        ASSERT_EQ(0, utIOOpen(hIO, UT_IO_MODE_WRITE_PLUS));
    }
    // Runs before the members are destroyed, so the I/O object is gone before the context whose
    // memory it uses.
    void TearDown() override { EXPECT_EQ(0, utIODestroy(hIO)); }
};

TEST_F(Typed, NullObjectMeasures)
{
    double d = 1.0;
    // Without an object nothing is written and the call returns the size it would take. That is
    // why the address of one double can stand in for the other types.
    EXPECT_EQ(8, utIOWriteDouble(nullptr, &d));
    EXPECT_EQ(1, utIOWriteChar(nullptr, &d));
    EXPECT_EQ(4, utIOWriteLong(nullptr, &d));
    // Two bytes of length and three characters. The terminator is not counted.
    EXPECT_EQ(5, utIOWriteString(nullptr, "abc"));
    EXPECT_EQ(4, utIOWriteIntTraced(nullptr, &d));
    EXPECT_EQ(5, utIOGetStringSize(hIO, "abc"));
}

TEST_F(Typed, StringIsALengthInHostOrderAndItsCharacters)
{
    EXPECT_EQ(5, utIOWriteString(hIO, "abc"));
    uint16_t length = 3;
    unsigned char hostOrder[5];
    memcpy(hostOrder, &length, 2);
    memcpy(hostOrder + 2, "abc", 3);
    EXPECT_EQ(0, memcmp(hostOrder, buffer, 5));
    if (hostOrder[0] == 3) {  // this little-endian host: 03 00 61 62 63
        const unsigned char bytes[5] = {0x03, 0x00, 0x61, 0x62, 0x63};
        EXPECT_EQ(0, memcmp(bytes, buffer, 5));
    }
    int32_t pos = 0;
    EXPECT_EQ(0, utIOGetPosition(hIO, &pos));
    EXPECT_EQ(5, pos);  // nothing but the length and the characters
    ASSERT_EQ(0, utIOSetPosition(hIO, UT_IO_SEEK_START, 0));
    char out[8];
    // The terminator is not in the stream, so the read has to add it, and the buffer needs one
    // byte more than the stored length.
    EXPECT_EQ(5, utIOReadString(hIO, out));
    EXPECT_STREQ("abc", out);
}

TEST_F(Typed, ValuesRoundTrip)
{
    int32_t i = -123456;
    int16_t s = -7;
    float f = 1.5f;
    double d = -2.25;
    char c = 'q';
    EXPECT_EQ(4, utIOWriteInt(hIO, &i));
    EXPECT_EQ(2, utIOWriteShort(hIO, &s));
    EXPECT_EQ(4, utIOWriteFloat(hIO, &f));
    EXPECT_EQ(8, utIOWriteDouble(hIO, &d));
    EXPECT_EQ(1, utIOWriteCharTraced(hIO, &c));
    // Written with the traced variant and read below with the plain one, and the other way round
    // for the int: both use the same format.
    EXPECT_EQ(4, utIOWriteLongTraced(hIO, &i));
    ASSERT_EQ(0, utIOSetPosition(hIO, UT_IO_SEEK_START, 0));
    int32_t i2 = 0, l2 = 0;
    int16_t s2 = 0;
    float f2 = 0;
    double d2 = 0;
    char c2 = 0;
    EXPECT_EQ(4, utIOReadIntTraced(hIO, &i2));
    EXPECT_EQ(2, utIOReadShort(hIO, &s2));
    EXPECT_EQ(4, utIOReadFloat(hIO, &f2));
    EXPECT_EQ(8, utIOReadDouble(hIO, &d2));
    EXPECT_EQ(1, utIOReadCharTraced(hIO, &c2));
    EXPECT_EQ(4, utIOReadLong(hIO, &l2));
    EXPECT_EQ(i, i2);
    EXPECT_EQ(s, s2);
    EXPECT_EQ(f, f2);
    EXPECT_EQ(d, d2);
    EXPECT_EQ(c, c2);
    EXPECT_EQ(i, l2);
    // The 23 bytes written have been read, so the next read fails although the buffer itself has
    // 64.
    EXPECT_EQ(UT_IO_BAD_POSITION, NumberOf(utIOReadInt(hIO, &i2)));  // no value left
}

TEST_F(Typed, ModeAndEnvironmentChecks)
{
    ASSERT_EQ(0, utIOOpen(hIO, UT_IO_MODE_WRITE));
    int32_t i = 0;
    EXPECT_EQ(UT_IO_BAD_MODE, NumberOf(utIOReadInt(hIO, &i)));
    EXPECT_EQ("Not readable", NewestMessage(ctx.hErr));
    ASSERT_EQ(0, utIOOpen(hIO, UT_IO_MODE_READ));
    int32_t i32Result = utIOWriteInt(hIO, &i);
    EXPECT_EQ(UT_IO_BAD_MODE, NumberOf(i32Result));
    EXPECT_EQ(1, utErrGetSeverity(i32Result));  // the severity field carries the mode
    // Pretends that the data came from a machine with 8-byte unsigned ints. Such a value might not
    // fit the 4 bytes here, so the read is refused. The object is open for reading at this point,
    // so the mode check does not get in first.
    hIO->sourceEnv.aui8Size[2] = 8;
    EXPECT_EQ(UT_IO_ENV_LARGER, NumberOf(utIOReadInt(hIO, &i)));
    EXPECT_EQ("Src env Uint_t larger then curr env.", NewestMessage(ctx.hErr));
    // The enlarged size is still set, so this also shows that the argument is checked before the
    // environment.
    EXPECT_EQ(UT_IO_BAD_ARGUMENT, NumberOf(utIOReadInt(hIO, nullptr)));
}

TEST_F(Typed, SwapReversesBytes)
{
    hIO->ui32Swap = 1;
    uint32_t v = 0x01020304;
    utIOWriteInt(hIO, &v);
    ASSERT_EQ(0, utIOSetPosition(hIO, UT_IO_SEEK_START, 0));
    uint32_t w = 0;
    EXPECT_EQ(4, utIOReadInt(hIO, &w));
    // Exactly one of the two directions swaps. If both did, the reversals would cancel out and the
    // original value would return.
    EXPECT_EQ(0x04030201u, w);
    unsigned char bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(0, utIOSwapBytes(bytes, 4));
    EXPECT_EQ(0, memcmp("\x04\x03\x02\x01", bytes, 4));
    EXPECT_EQ(UT_IO_BAD_SWAP_SIZE, NumberOf(utIOSwapBytes(bytes, 3)));
    EXPECT_EQ(UT_IO_BAD_ARGUMENT, NumberOf(utIOSwap8(nullptr)));
}

TEST(Crc16, XmodemCheckValueAndRunningValue)
{
    // The published check value of CRC-16/XMODEM, which starts from 0.
    EXPECT_EQ(0x31C3, utCRC16("123456789", 9, 0));
    EXPECT_EQ(0x1234, utCRC16("", 0, 0x1234));
    // The single 1 bit leaves the register on the eighth shift, so the result is the polynomial
    // itself.
    EXPECT_EQ(0x1021, utCRC16("\x01", 1, 0));
    uint16_t running = utCRC16("1234", 4, 0);
    // Feeding the result of the first part into the second gives the checksum of the whole, so
    // data can be processed in pieces.
    EXPECT_EQ(0x31C3, utCRC16("56789", 5, running));
}

TEST(Fix, MulAndDiv)
{
    const int32_t one = UT_FIX_ONE;
    EXPECT_EQ(one, utFixMul(one, one));
    // Half of 3 is 1.5, and 2 shows that the product is rounded and not cut off.
    EXPECT_EQ(2, utFixMul(1 << 29, 3));
    EXPECT_EQ(-(1 << 29), utFixMul(-one, 1 << 29));
    EXPECT_EQ(one, utFixDiv(one, one));
    // Division by zero does not trap: the result is one with the sign of the dividend, or 0 for 0
    // / 0.
    EXPECT_EQ(one, utFixDiv(1, 0));
    EXPECT_EQ(-one, utFixDiv(-1, 0));
    EXPECT_EQ(0, utFixDiv(0, 0));
    EXPECT_EQ(1 << 29, utFixDiv(1, 2));
    EXPECT_EQ(-(1 << 29), utFixDiv(-3, 6));
    EXPECT_NEAR(one / 3.0, utFixDiv(1000, 3000), 2);
}

TEST(Fix, RootsAndLengths)
{
    EXPECT_EQ(0u, utFixSqrt(0, 3));
    EXPECT_EQ(1000u, utFixSqrt(1000000, 5));
    // Zero counts as one bit long here, but has no significant bits in the function below.
    EXPECT_EQ(1u, utFixBitLength(0));
    EXPECT_EQ(0u, utFixSignificantBits(0));
    EXPECT_EQ(32u, utFixBitLength(0x80000000u));
    EXPECT_EQ(5, utFixHypot(3, 4));
    EXPECT_EQ(7, utFixHypot(0, 7));
    EXPECT_NEAR(std::hypot(300000.0, 400000.0), utFixHypot(300000, 400000), 250);  // within 0.05 %
    // The square of 2000000000 does not fit 32 bits, and the 3 is too small to change the result.
    EXPECT_EQ(2000000000, utFixHypot(2000000000, 3));
}

TEST(Fix, SineTableAndSine)
{
    EXPECT_EQ(12281394, utFixSinTable[1]);
    EXPECT_EQ(24561183, utFixSinTable[2]);
    EXPECT_EQ(195411505, utFixSinTable[16]);
    EXPECT_EQ(384296333, utFixSinTable[32]);
    EXPECT_EQ(887075425, utFixSinTable[85]);
    EXPECT_EQ(1073734216, utFixSinTable[137]);
    // 90 degrees lies between entries 137 and 138. This entry is above UT_FIX_ONE on purpose of
    // the interpolation: 21568/65536 of the step of 23117 is about 7607.8, which added to entry
    // 137 rounds to exactly UT_FIX_ONE.
    EXPECT_EQ(1073757333, utFixSinTable[138]);
    // The last entry is left out because it is not the true sine of its angle. The others are the
    // sine rounded down, at steps of 0.65536 degrees.
    for (int k = 0; k < UT_FIX_SIN_ENTRIES - 1; ++k) {
        long double angle = k * 0.65536L * 3.14159265358979323846264338327950288L / 180.0L;
        EXPECT_EQ(static_cast<int64_t>(std::floor(std::sin(angle) * UT_FIX_ONE)), utFixSinTable[k]) << k;
    }
    EXPECT_EQ(0, utFixSin(0));
    // Angles are in units of 1/100000 degree, so 9000000 is 90 degrees.
    EXPECT_EQ(UT_FIX_ONE, utFixSin(9000000));
    EXPECT_EQ(-UT_FIX_ONE, utFixSin(-9000000));
    EXPECT_EQ(0, utFixSin(18000000));
    EXPECT_EQ(UT_FIX_ONE, utFixCos(0));
    for (int32_t deg = -180; deg <= 180; deg += 15) {
        double rad = deg * M_PI / 180.0;
        // linear interpolation over 0.65536 degree steps: within 2e-5
        EXPECT_NEAR(std::sin(rad) * UT_FIX_ONE, utFixSin(deg * 100000), 20000.0) << deg;
        EXPECT_NEAR(std::cos(rad) * UT_FIX_ONE, utFixCos(deg * 100000), 20000.0) << deg;
    }
}

TEST(Fix, ArcsineCarriesTheSign)
{
    // The result is in the same angle units: one gives 90 degrees and one half gives 30, here
    // within 0.001 degree.
    EXPECT_NEAR(9000000, utFixAsin(UT_FIX_ONE), 20);
    EXPECT_EQ(0, utFixAsin(0));
    EXPECT_EQ(-utFixAsin(UT_FIX_ONE / 2), utFixAsin(-UT_FIX_ONE / 2));
    EXPECT_NEAR(3000000, utFixAsin(UT_FIX_ONE / 2), 100);
}

}  // namespace
