// Fuzz target: outside bytes through the framework's text crossings. Widening and narrowing are a
// round trip, the bounded forms never read past their bounds, and split pieces join back to the text.
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "veskcore/positioning/StringUtil.h"

namespace {

using namespace veskcore;

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

std::wstring joined(const WStringList& pieces, const std::wstring& delimiter)
{
    std::wstring text;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        text += (i == 0 ? L"" : delimiter) + pieces[i];
    }
    return text;
}

const bool g_locale = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)g_locale;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::wstring wide = StringUtil::toWide(bytes);
    check(StringUtil::toNarrow(wide) == bytes);
    check(StringUtil::isLatin1(wide));

    // The bounded forms get exactly size bytes, without a terminator behind them.
    const std::vector<char> exact(bytes.begin(), bytes.end());
    const Sint32 maximum = static_cast<Sint32>(size);
    const std::wstring bounded = StringUtil::toWideN(exact.data(), maximum);
    check(bounded == StringUtil::toWide(bytes.substr(0, std::strlen(bytes.c_str()))));
    check(StringUtil::fromMultiByte(exact.data(), maximum).size() <= bounded.size());

    StringUtil::toSint32(wide);
    StringUtil::toSint64(wide);
    StringUtil::toUint32(wide);
    check(StringUtil::toUpper(wide).size() == wide.size());
    check(StringUtil::toAscii(wide).size() == wide.size());
    check(StringUtil::removeNonAlphanumerics(wide).size() <= wide.size());

    // The first byte (when there is one) is the delimiter of the rest.
    const std::wstring delimiter = wide.substr(0, size > 0 ? 1 : 0);
    const std::wstring text = wide.substr(delimiter.size());
    WStringList pieces;
    StringUtil::split(text, delimiter, pieces);
    check(!pieces.empty() && joined(pieces, delimiter) == text);

    // The same bytes as 32-bit characters, as wide text from elsewhere would be.
    std::wstring characters(size / sizeof(wchar_t), L'\0');
    std::memcpy(&characters[0], data, characters.size() * sizeof(wchar_t));
    check(StringUtil::toNarrow(characters).size() == characters.size());
    check(StringUtil::toAscii(characters).size() == characters.size());
    StringUtil::toLower(characters);
    StringUtil::isLatin1(characters);
    return 0;
}
