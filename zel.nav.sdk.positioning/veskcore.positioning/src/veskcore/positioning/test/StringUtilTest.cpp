/*
 * Pins down the string helpers at the edges of their character range: conversion between narrow
 * and wide text, case mapping, folding to ASCII, number parsing, filtering and splitting. Most of
 * them treat a character as Latin-1, and the table cases sit where that range has gaps. Only the
 * multi-byte test depends on the process locale, which it sets and restores.
 */
#include "veskcore/positioning/StringUtil.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace veskcore {
namespace {

using namespace StringUtil;

TEST(StringUtilTest, NarrowingKeepsTheLowByteAndWideningIsLatin1)
{
    // 0x20AC loses its high byte and becomes 0xAC, so narrowing is lossy beyond Latin-1.
    EXPECT_EQ(toNarrow(std::wstring(1, 0x20AC)), std::string("\xAC"));
    EXPECT_EQ(toWide("\xE9"), std::wstring(1, 0xE9));
    // The count is only an upper bound: a NUL ends the text earlier, and a count of 0 or less or a
    // null pointer gives an empty string.
    EXPECT_EQ(toWideN("ab\0cd", 5), L"ab");
    EXPECT_EQ(toWideN("abcd", 3), L"abc");
    EXPECT_EQ(toWideN("abcd", 0), L"");
    EXPECT_EQ(toWideN("abcd", -4), L"");
    EXPECT_EQ(toWideN(nullptr, 4), L"");
}

TEST(StringUtilTest, CaseMappingOverLatin1)
{
    struct Case {
        wchar_t in;
        wchar_t upper;
        wchar_t lower;
    };
    // 0xD7 and 0xF7 are the multiplication and division signs in the middle of the letter ranges
    // and must not be shifted by 0x20. 0xDF and 0xFF have no capital within Latin-1, and 0x0141
    // lies outside it, so they stay as they are.
    const Case cases[] = {
        {L'a', L'A', L'a'}, {L'Z', L'Z', L'z'}, {L'1', L'1', L'1'},   {0xE9, 0xC9, 0xE9},
        {0xC9, 0xC9, 0xE9}, {0xFF, 0xFF, 0xFF}, {0xDF, 0xDF, 0xDF},   {0xD7, 0xD7, 0xD7},
        {0xF7, 0xF7, 0xF7}, {0xDE, 0xDE, 0xFE}, {0xFE, 0xDE, 0xFE},   {0x0141, 0x0141, 0x0141},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toUpperChar(c.in), c.upper) << static_cast<int>(c.in);
        EXPECT_EQ(toLowerChar(c.in), c.lower) << static_cast<int>(c.in);
    }
    EXPECT_EQ(toUpper(std::wstring{0xE9, 0xFF}), (std::wstring{0xC9, 0xFF}));
    EXPECT_EQ(toLower(std::wstring(1, 0xD7)), std::wstring(1, 0xD7));
}

TEST(StringUtilTest, AsciiFoldingByTheLowByte)
{
    // 0x0141 folds to A because only its low byte, 0x41, is looked up.
    EXPECT_EQ(toAscii(std::wstring{0xC4, 0xDF, 0xE7, 0x0141}), L"AScA");
    EXPECT_EQ(toAsciiChar(0x80), '*');
    EXPECT_EQ(toAsciiChar(0xA0), '*');
    EXPECT_EQ(toAsciiChar(0xD7), 'x');
    EXPECT_EQ(toAsciiChar(0xF7), '/');
    EXPECT_EQ(toAsciiChar(0xFF), 'y');
    EXPECT_EQ(toAsciiChar(L'q'), 'q');
}

TEST(StringUtilTest, NumbersParseLikeTheCLibrary)
{
    EXPECT_EQ(toSint32(L" 42x"), 42);
    EXPECT_EQ(toUint32(L"abc"), 0u);
    EXPECT_EQ(toSint32(L"-17"), -17);
    EXPECT_EQ(toSint64(L"  +9000000000"), 9000000000LL);
    EXPECT_EQ(toUint32(L"4294967296"), 0u);  // truncated to 32 bits
    EXPECT_EQ(intToString(-5), "-5");
    EXPECT_EQ(intToWString(313), L"313");
}

TEST(StringUtilTest, LettersDigitsAndLatin1Range)
{
    EXPECT_EQ(removeNonAlphanumerics(std::wstring{L'a', L'-', L'7', 0xC0, 0xD7, 0xF7, 0xBF, 0x100, L' '}),
              (std::wstring{L'a', L'7', 0xC0}));
    EXPECT_TRUE(isLatin1(L""));
    EXPECT_TRUE(isLatin1(std::wstring{L'a', 0xFF}));
    EXPECT_FALSE(isLatin1(std::wstring{L'a', 0x100}));
}

TEST(StringUtilTest, SplitKeepsEmptyPieces)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* delimiter;
        WStringList pieces;
    };
    // A delimiter at the end yields a last empty piece, an empty text yields one empty piece, and
    // an empty delimiter leaves the text whole.
    const Case cases[] = {
        {L"a,b,", L",", {L"a", L"b", L""}},
        {L"", L",", {L""}},
        {L"a::b", L"::", {L"a", L"b"}},
        {L"a,b", L"", {L"a,b"}},
        {L",,", L",", {L"", L"", L""}},
    };
    for (const Case& c : cases) {
        // The entry already in the list shows that split() appends and does not clear.
        WStringList pieces{L"kept"};
        split(c.text, c.delimiter, pieces);
        WStringList expected{L"kept"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(pieces, expected) << c.text;
    }
}

TEST(StringUtilTest, MultiByteDecodingFallsBackToLatin1)
{
    // Copied into a string because a later setlocale() call may overwrite the buffer behind the
    // returned pointer.
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
        GTEST_SKIP() << "no C.UTF-8 locale";
    }
    EXPECT_EQ(fromMultiByte("a\xC3\xA9", 10), (std::wstring{L'a', 0xE9}));
    // The literal is split because the hex escape would otherwise take the b as another digit.
    // 0xFF never occurs in UTF-8, so it is widened as Latin-1 and decoding goes on after it, up to
    // the NUL.
    EXPECT_EQ(fromMultiByte("a\xFF" "b\0c", 10), (std::wstring{L'a', 0xFF, L'b'}));
    // The maximum bounds the bytes read: the cut sequence does not decode.
    EXPECT_EQ(fromMultiByte("a\xC3\xA9", 2), (std::wstring{L'a', 0xC3}));
    EXPECT_EQ(fromMultiByte("abc", 0), L"");
    std::setlocale(LC_CTYPE, saved.c_str());
}

}  // namespace
}  // namespace veskcore
