/*
 * Tests KvsType by itself, without a storage. A table pairs each getter with the kinds it accepts,
 * and two tests run it over an empty value and over one value of each kind, so that each pairing
 * has to either return or throw ExceptionLogicError. The other tests pin the numeric kind codes,
 * large values and the bounds of binary reads.
 */
#include "ara/per/exceptions.h"
#include "ara/per/kvs_type.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using ara::per::ExceptionLogicError;
using ara::per::KvsType;

namespace {

// Every getter, with the kinds it accepts.
struct Getter {
    const char* name;
    std::function<void(const KvsType&)> call;
    std::vector<KvsType::Type> accepts;
};

const std::vector<Getter>& getters()
{
    static const std::vector<Getter> all = {
        {"GetBool", [](const KvsType& v) { v.GetBool(); }, {KvsType::kBoolean}},
        {"GetUInt", [](const KvsType& v) { v.GetUInt(); }, {KvsType::kUInt8, KvsType::kUInt16, KvsType::kUInt32}},
        {"GetUInt64", [](const KvsType& v) { v.GetUInt64(); }, {KvsType::kUInt64}},
        {"GetDouble", [](const KvsType& v) { v.GetDouble(); }, {KvsType::kDouble}},
        {"GetString", [](const KvsType& v) { v.GetString(); }, {KvsType::kString}},
        {"GetBinary",
         [](const KvsType& v) {
             // One byte is asked for, so a binary value used with this table must hold at least
             // one; otherwise the size check would throw although the kind is right.
             std::uint8_t b = 0;
             v.GetBinary(&b, 1);
         },
         {KvsType::kBinary}},
    };
    return all;
}

const std::uint8_t kBytes[] = {0x00, 0xff, 0x7f};

TEST(KvsType, EachKindReportsItsCodeAndValue)
{
    // The codes are compared with plain numbers, not with the enumerators, so renumbering the
    // enumeration fails here.
    EXPECT_EQ(KvsType(true).GetType(), 13);
    EXPECT_TRUE(KvsType(true).GetBool());
    EXPECT_EQ(KvsType(std::uint8_t{200}).GetType(), 7);
    EXPECT_EQ(KvsType(std::uint8_t{200}).GetUInt(), 200u);
    EXPECT_EQ(KvsType(std::uint16_t{60000}).GetType(), 8);
    EXPECT_EQ(KvsType(std::uint16_t{60000}).GetUInt(), 60000u);
    EXPECT_EQ(KvsType(std::uint32_t{4000000000u}).GetType(), 9);
    EXPECT_EQ(KvsType(std::uint32_t{4000000000u}).GetUInt(), 4000000000u);
    EXPECT_EQ(KvsType(std::uint64_t{18446744073709551615u}).GetType(), 10);
    EXPECT_EQ(KvsType(std::uint64_t{18446744073709551615u}).GetUInt64(), 18446744073709551615u);
    EXPECT_EQ(KvsType(2.5).GetType(), 2);
    EXPECT_EQ(KvsType(2.5).GetDouble(), 2.5);
    EXPECT_EQ(KvsType("Gauss-Newton").GetType(), 11);
    EXPECT_EQ(KvsType("Gauss-Newton").GetString(), "Gauss-Newton");
    // The explicit length 3 keeps the zero byte inside the text; built from the literal alone, the
    // string would end after "a".
    EXPECT_EQ(KvsType(std::string("a\0b", 3)).GetString(), std::string("a\0b", 3));
    const KvsType binary(kBytes, sizeof kBytes);
    EXPECT_EQ(binary.GetType(), 12);
    std::array<std::uint8_t, 3> out{};
    binary.GetBinary(out.data(), out.size());
    EXPECT_EQ(out, (std::array<std::uint8_t, 3>{0x00, 0xff, 0x7f}));
    // False, zero, empty text and empty binary are still values: the status depends on the kind
    // held, not on the content.
    for (const KvsType& v : {KvsType(false), KvsType(0.0), KvsType(""), KvsType(kBytes, 0)}) {
        EXPECT_EQ(v.GetStatus(), KvsType::kSuccess);
    }
}

TEST(KvsType, EmptyValueIsNotFoundAndHasNothingToGet)
{
    const KvsType empty;
    EXPECT_NE(empty.GetStatus(), 0);
    EXPECT_EQ(empty.GetType(), KvsType::kNotSet);
    for (const auto& g : getters()) {
        EXPECT_THROW(g.call(empty), ExceptionLogicError) << g.name;
    }
}

TEST(KvsType, GetterOfAnotherKindThrowsLogicError)
{
    const std::vector<KvsType> values = {
        KvsType(true),       KvsType(std::uint8_t{1}),  KvsType(std::uint16_t{1}), KvsType(std::uint32_t{1}),
        KvsType(std::uint64_t{1}), KvsType(1.0),        KvsType("1"),              KvsType(kBytes, sizeof kBytes),
    };
    for (const auto& v : values) {
        // Eight values against six getters give 48 calls, of which 8 must succeed, one for each
        // value.
        for (const auto& g : getters()) {
            const bool accepted =
                std::find(g.accepts.begin(), g.accepts.end(), v.GetType()) != g.accepts.end();
            if (accepted) {
                EXPECT_NO_THROW(g.call(v)) << g.name << " of kind " << v.GetType();
            } else {
                EXPECT_THROW(g.call(v), ExceptionLogicError) << g.name << " of kind " << v.GetType();
            }
        }
    }
}

TEST(KvsType, GetBinaryNeverReadsPastTheStoredBytes)
{
    const KvsType v(kBytes, sizeof kBytes);
    // The filler 9 does not occur in kBytes, so an untouched byte can be told from a copied one.
    std::array<std::uint8_t, 5> out{9, 9, 9, 9, 9};
    v.GetBinary(out.data(), 2);
    EXPECT_EQ(out, (std::array<std::uint8_t, 5>{0x00, 0xff, 9, 9, 9}));
    out.fill(9);
    // Four bytes are asked for and three stored: the call must throw before it copies, leaving all
    // the filler in place.
    EXPECT_THROW(v.GetBinary(out.data(), 4), ExceptionLogicError);
    EXPECT_EQ(out, (std::array<std::uint8_t, 5>{9, 9, 9, 9, 9}));
    // Zero bytes of an empty binary is a valid request, even with a null buffer.
    EXPECT_NO_THROW(KvsType(kBytes, 0).GetBinary(nullptr, 0));
    EXPECT_THROW(KvsType(kBytes, 0).GetBinary(out.data(), 1), ExceptionLogicError);
}

}  // namespace
