/*
 * Converts between wide and byte strings and maps texts character by character with fixed Latin-1
 * rules. Apart from fromMultiByte, which follows the C locale for decoding, the conversions treat
 * a character and a byte of the same value as equal. The number parsers go through toNarrow and
 * the C library, and the case and folding functions share one mapping helper.
 */
#include "veskcore/positioning/StringUtil.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace veskcore::StringUtil {

namespace {

/// The ASCII stand-ins of the bytes 0x80 to 0xFF, in byte order.
constexpr char kAsciiFolding[] =
    "*********************************!cPoY|S~ca<*-r-**23'**.*10>***?"
    "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYpSaaaaaaaceeeeiiiionooooo/ouuuuypy";
static_assert(sizeof(kAsciiFolding) == 128 + 1, "one stand-in per byte 0x80 to 0xFF");

constexpr wchar_t kLatin1Last = 0xFF;
constexpr wchar_t kMultiplicationSign = 0xD7;
constexpr wchar_t kDivisionSign = 0xF7;
constexpr wchar_t kCapitalThorn = 0xDE;

bool isAsciiLetter(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

bool isAsciiDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

/// The bytes up to the first zero byte, at most maximum of them.
std::string boundedBytes(const char* bytes, Sint32 maximum)
{
    if (bytes == nullptr || maximum <= 0) {
        return std::string();
    }
    // The search stops after maximum bytes, so the input needs no terminator if it has at least
    // that many bytes.
    const void* end = std::memchr(bytes, 0, static_cast<std::size_t>(maximum));
    const std::size_t length =
        end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - bytes) : static_cast<std::size_t>(maximum);
    return std::string(bytes, length);
}

template <typename Map>
std::wstring mapEach(const std::wstring& text, Map map)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        // The cast also covers toAsciiChar, which returns char; its results are below 0x80 and so
        // never negative.
        out.push_back(static_cast<wchar_t>(map(c)));
    }
    return out;
}

}  // namespace

std::string toNarrow(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        out.push_back(static_cast<char>(static_cast<Uint32>(c) & 0xFFu));
    }
    return out;
}

std::wstring toWide(const std::string& bytes)
{
    std::wstring out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        // Without the step through unsigned char, a byte such as 0xE9 would turn negative where
        // char is signed and widen to a wrong character.
        out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(b)));
    }
    return out;
}

std::wstring toWideN(const char* bytes, Sint32 maximum)
{
    return toWide(boundedBytes(bytes, maximum));
}

std::wstring fromMultiByte(const char* bytes, Sint32 maximum)
{
    // Decoded from a bounded copy, so that the conversion never reads past maximum bytes.
    const std::string source = boundedBytes(bytes, maximum);
    // One wide character per byte is enough room, as each decoded character uses up at least one
    // byte; resize then cuts the rest.
    std::wstring out(source.size(), L'\0');
    const char* next = source.c_str();
    std::mbstate_t state{};
    const std::size_t count = std::mbsrtowcs(&out[0], &next, out.size(), &state);
    // One undecodable sequence discards the whole decoded text, so the result is never a mix of
    // both decodings.
    if (count == static_cast<std::size_t>(-1)) {
        return toWide(source);
    }
    out.resize(count);
    return out;
}

std::string intToString(Sint32 value)
{
    return std::to_string(value);
}

std::wstring intToWString(Sint32 value)
{
    return std::to_wstring(value);
}

Uint32 toUint32(const std::wstring& text)
{
    // strtoul accepts a minus sign and wraps, so "-1" gives 4294967295.
    return static_cast<Uint32>(std::strtoul(toNarrow(text).c_str(), nullptr, 10));
}

Sint32 toSint32(const std::wstring& text)
{
    // Where long has 64 bits, the cast keeps the low 32: "4294967297" gives 1.
    return static_cast<Sint32>(std::strtol(toNarrow(text).c_str(), nullptr, 10));
}

Sint64 toSint64(const std::wstring& text)
{
    return static_cast<Sint64>(std::strtoll(toNarrow(text).c_str(), nullptr, 10));
}

wchar_t toUpperChar(wchar_t c)
{
    // 0xFF is left out of the Latin-1 branch because its capital, U+0178, lies outside Latin-1.
    if (c < 0x80 || c > 0xFE) {
        return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 0x20) : c;
    }
    // 0xE9 becomes 0xC9. The division sign has to be excluded, or it would turn into the
    // multiplication sign 0x20 below it; 0xDF lies under the range and stays.
    return (c >= 0xE0 && c != kDivisionSign) ? static_cast<wchar_t>(c - 0x20) : c;
}

wchar_t toLowerChar(wchar_t c)
{
    if (c < 0x80 || c > 0xFE) {
        return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 0x20) : c;
    }
    return (c >= 0xC0 && c <= kCapitalThorn && c != kMultiplicationSign) ? static_cast<wchar_t>(c + 0x20) : c;
}

std::wstring toUpper(const std::wstring& text)
{
    return mapEach(text, toUpperChar);
}

std::wstring toLower(const std::wstring& text)
{
    return mapEach(text, toLowerChar);
}

std::wstring removeNonAlphanumerics(const std::wstring& text)
{
    std::wstring out;
    for (wchar_t c : text) {
        // The test against 0 matters where wchar_t is signed.
        const bool ascii = c >= 0 && c < 0x80 && (isAsciiLetter(c) || isAsciiDigit(c));
        const bool latin1 = c >= 0xC0 && c <= kLatin1Last && c != kMultiplicationSign && c != kDivisionSign;
        if (ascii || latin1) {
            out.push_back(c);
        }
    }
    return out;
}

bool isLatin1(const std::wstring& text)
{
    for (wchar_t c : text) {
        if (c > kLatin1Last) {
            return false;
        }
    }
    return true;
}

char toAsciiChar(wchar_t c)
{
    const Uint32 b = static_cast<Uint32>(c) & 0xFFu;
    // 0xE9 takes entry 0x69 of the table, which is 'e'. Higher bits are dropped first, so isLatin1
    // can tell beforehand whether a text would lose any.
    return b < 0x80 ? static_cast<char>(b) : kAsciiFolding[b - 0x80];
}

std::wstring toAscii(const std::wstring& text)
{
    return mapEach(text, toAsciiChar);
}

void split(const std::wstring& text, const std::wstring& delimiter, WStringList& pieces)
{
    // An empty delimiter matches without moving position on, so the loop below would never end.
    if (delimiter.empty()) {
        pieces.push_back(text);
        return;
    }
    std::size_t position = 0;
    for (std::size_t found = text.find(delimiter); found != std::wstring::npos;
         found = text.find(delimiter, position)) {
        pieces.push_back(text.substr(position, found - position));
        position = found + delimiter.size();
    }
    // Runs even when nothing is left: "a," gives "a" and "", and an empty text gives one empty
    // piece.
    pieces.push_back(text.substr(position));
}

}  // namespace veskcore::StringUtil
