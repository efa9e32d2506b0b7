// CRC-32, Morton codes and Base64.
#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "zel/common/utils/Base64.h"
#include "zel/common/utils/Crc32.h"
#include "zel/common/utils/Morton.h"

namespace zel::common::utils {
namespace {

TEST(Crc32Test, Mpeg2CheckValue) {
    Crc32Table table;
    crc32BuildTable(table, 0x04C11DB7);
    EXPECT_EQ(0x04C11DB7u, table[1]);
    const std::string check = "123456789";
    EXPECT_EQ(0x0376E6E7u, crc32Update(table, check.data(), check.size(), 0xFFFFFFFF));
}

TEST(Crc32Test, UpdateInPiecesEqualsOneUpdate) {
    Crc32Table table;
    crc32BuildTable(table, 0x04C11DB7);
    const std::string check = "123456789";
    const std::uint32_t first = crc32Update(table, check.data(), 4, 0xFFFFFFFF);
    EXPECT_EQ(0x0376E6E7u, crc32Update(table, check.data() + 4, check.size() - 4, first));
    EXPECT_EQ(0x1234u, crc32Update(table, check.data(), 0, 0x1234));
}

TEST(MortonTest, EncodeSpreadsBits) {
    EXPECT_EQ(2u, mortonEncode(1, 0));
    EXPECT_EQ(1u, mortonEncode(0, 1));
    EXPECT_EQ(0u, mortonEncode(0x80000000u, 0));
    EXPECT_EQ(0x5555555555555555ull, mortonEncode(0, 0xFFFFFFFFu));
    EXPECT_EQ(0x2AAAAAAAAAAAAAAAull, mortonEncode(0xFFFFFFFFu, 0));
}

TEST(MortonTest, DecodeGathersEvenBits) {
    const std::uint32_t a = 0x12345678u;
    const std::uint32_t b = 0x9ABCDEF0u;
    const std::uint64_t code = mortonEncode(a, b);
    EXPECT_EQ(b, mortonDecode(code));
    EXPECT_EQ(a, mortonDecode(code >> 1));
    EXPECT_EQ(0x7FFFFFFFu, mortonDecode(mortonEncode(0xFFFFFFFFu, 0) >> 1));
}

struct Base64Case {
    std::string bytes;
    std::string text;
};

void PrintTo(const Base64Case& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }

class Base64RoundTrip : public ::testing::TestWithParam<Base64Case> {};

TEST_P(Base64RoundTrip, EncodesAndDecodes) {
    EXPECT_EQ(GetParam().text, base64Encode(GetParam().bytes, '='));
    std::string decoded = "stale";
    EXPECT_TRUE(base64Decode(GetParam().text, decoded, '='));
    EXPECT_EQ(GetParam().bytes, decoded);
}

INSTANTIATE_TEST_SUITE_P(Rfc4648, Base64RoundTrip,
                         ::testing::Values(Base64Case{"", ""}, Base64Case{"f", "Zg=="},
                                           Base64Case{"fo", "Zm8="}, Base64Case{"foo", "Zm9v"},
                                           Base64Case{"abcd", "YWJjZA=="},
                                           Base64Case{std::string("\x00\xFB\xFF", 3), "APv/"}));

TEST(Base64Test, CallerChoosesThePad) {
    EXPECT_EQ("YWJjZA**", base64Encode("abcd", '*'));
    std::string decoded;
    EXPECT_TRUE(base64Decode(std::string("YWJjZA**"), decoded, '*'));
    EXPECT_EQ("abcd", decoded);
}

TEST(Base64Test, IncompleteTrailingGroupIsIgnoredAndReported) {
    std::string decoded;
    EXPECT_FALSE(base64Decode(std::string("YWJjZA="), decoded, '='));
    EXPECT_EQ("abc", decoded);
}

TEST(Base64Test, InvalidCharactersAndEarlyPadsFail) {
    std::string decoded;
    EXPECT_FALSE(base64Decode(std::string("YW-j"), decoded, '='));
    EXPECT_FALSE(base64Decode(std::string("Y==="), decoded, '='));
    EXPECT_FALSE(base64Decode(std::string("===="), decoded, '='));
    EXPECT_EQ("", decoded);
    EXPECT_FALSE(base64Decode(std::string("Zm9vY==="), decoded, '='));
    EXPECT_EQ("foo", decoded) << "valid groups still decode";
}

}  // namespace
}  // namespace zel::common::utils
