// Crossings between the framework's wide texts and byte strings, and text operations over Latin-1.
#pragma once

#include <string>

#include "veskcore/positioning/VeskTypes.h"

namespace veskcore::StringUtil {

/// Each character becomes one byte: its low 8 bits.
std::string toNarrow(const std::wstring& text);
/// Each byte becomes the character of the same value (Latin-1 decoding).
std::wstring toWide(const std::string& bytes);
/// As toWide, stopping at the first zero byte or after maximum bytes; maximum <= 0 gives "".
std::wstring toWideN(const char* bytes, Sint32 maximum);
/// The current locale's multibyte decoding of at most maximum bytes (up to the first zero byte);
/// bytes that do not decode fall back to toWideN with the same arguments.
std::wstring fromMultiByte(const char* bytes, Sint32 maximum);

/// Decimal text of the value.
std::string intToString(Sint32 value);
std::wstring intToWString(Sint32 value);

/// Base-10 numbers after leading blanks and an optional sign, up to the first other character,
/// truncated to the result's width; a text without digits gives 0.
Uint32 toUint32(const std::wstring& text);
Sint32 toSint32(const std::wstring& text);
Sint64 toSint64(const std::wstring& text);

/// Case mapping over ASCII and Latin-1; other code points stay as they are.
wchar_t toUpperChar(wchar_t c);
wchar_t toLowerChar(wchar_t c);
std::wstring toUpper(const std::wstring& text);
std::wstring toLower(const std::wstring& text);

/// Keeps the ASCII and Latin-1 letters and digits, in order.
std::wstring removeNonAlphanumerics(const std::wstring& text);
/// Every character is at most 255.
bool isLatin1(const std::wstring& text);

/// The ASCII byte of the character's low 8 bits: itself below 0x80, else its folding.
char toAsciiChar(wchar_t c);
std::wstring toAscii(const std::wstring& text);

/// Appends the pieces of text between the delimiters (n delimiters give n + 1 pieces, possibly
/// empty) to pieces, which is not cleared first. An empty delimiter appends the whole text.
void split(const std::wstring& text, const std::wstring& delimiter, WStringList& pieces);

}  // namespace veskcore::StringUtil
