// The compact JSON text of incidents and traces: key order, number forms and strings.
#include "vo/com/cpp_binding/compact_json.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <limits>

namespace {

using vo::com::cpp_binding::compact_dump;
using nlohmann::json;

// Doubles are written with 15 significant digits: 0.1f widened to double is about
// 0.10000000149011612 and comes out as 0.100000001490116. A whole number keeps ".0" unless it has
// an exponent, NaN and infinity become null, and integers keep their full 64-bit range.
TEST(CompactJson, NumbersAsTheTracesWriteThem)
{
    const struct {
        json value;
        const char* text;
    } cases[] = {
        {json(static_cast<double>(1.0f)), "1.0"},
        {json(static_cast<double>(0.1f)), "0.100000001490116"},
        {json(-2.5), "-2.5"},
        {json(1e20), "1e+20"},
        {json(123456789012345678.0), "1.23456789012346e+17"},
        {json(std::numeric_limits<double>::quiet_NaN()), "null"},
        {json(-std::numeric_limits<double>::infinity()), "null"},
        {json(std::int64_t{std::uint32_t{0xFFFFFFFFu}}), "4294967295"},
        {json(std::int32_t{-5}), "-5"},
        {json(std::uint64_t{18446744073709551615u}), "18446744073709551615"},
        {json(true), "true"},
        {json(nullptr), "null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compact_dump(c.value), c.text);
    }
}

TEST(CompactJson, ObjectsInKeyByteOrderWithoutBlanks)
{
    json value;
    value["2_data"]["1_vector"] = json::array({json::object(), json::array()});
    value["1_incident"]["1_id"] = "Event_update_rx";
    // Keys sort by byte, not by number: '0' and '9' come before '_', so "10_" and "19_" precede
    // "1_".
    for (int n : {1, 2, 10, 19, 3}) {
        value["x"][std::to_string(n) + "_1WireType"] = n;
    }
    EXPECT_EQ(compact_dump(value),
              "{\"1_incident\":{\"1_id\":\"Event_update_rx\"},\"2_data\":{\"1_vector\":[{},[]]},"
              "\"x\":{\"10_1WireType\":10,\"19_1WireType\":19,\"1_1WireType\":1,\"2_1WireType\":2,"
              "\"3_1WireType\":3}}");
}

TEST(CompactJson, StringsEscapedByTheLibrary)
{
    // Quotes, backslashes and control characters are escaped, while valid UTF-8 passes through
    // unchanged. A lone 0xFF is not valid UTF-8 and throws.
    EXPECT_EQ(compact_dump(json("a\"b\\c\n\x01\xC3\xA4")), "\"a\\\"b\\\\c\\n\\u0001\xC3\xA4\"");
    EXPECT_THROW(compact_dump(json::object({{"k", "\xFF"}})), json::type_error);
}

TEST(CompactJson, DecimalPointWhateverTheLocale)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because the next setlocale call may overwrite the text behind the pointer. The locale
    // is process-wide, so it is put back at the end.
    const std::string saved = previous ? previous : "C";
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "no German locale here";
    }
    // printf-style formatting would write "0,5" under this locale.
    EXPECT_EQ(compact_dump(json(0.5)), "0.5");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
