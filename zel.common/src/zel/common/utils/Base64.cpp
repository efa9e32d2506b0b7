// Base64 encoding and decoding (RFC 4648 alphabet).
#include "zel/common/utils/Base64.h"

#include <algorithm>
#include <cstdint>

namespace zel::common::utils {

namespace {

// Turns bytes into text and back by way of a 24-bit group that holds three bytes or four 6-bit
// values, filled and emptied from the top. Encoding looks characters up in the alphabet string;
// decoding reverses that through a table of character ranges. A bad group does not stop decoding,
// so output can hold bytes even when the result is false.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kGroupChars = 4;
constexpr std::size_t kGroupBytes = 3;

// Character ranges of the alphabet and the value of their first character.
struct AlphabetRange {
    char first;
    char last;
    int value;
};

// Must agree with the order of kAlphabet, or encoded text would not decode to the same bytes.
constexpr AlphabetRange kAlphabetRanges[] = {
    {'A', 'Z', 0}, {'a', 'z', 26}, {'0', '9', 52}, {'+', '+', 62}, {'/', '/', 63},
};

// The 6-bit value of the character, or -1 when it is not in the alphabet.
int sextetOf(char c) {
    for (const AlphabetRange& range : kAlphabetRanges) {
        if (c >= range.first && c <= range.last) {
            // For example, 'b' gives 26 + 1 = 27.
            return range.value + (c - range.first);
        }
    }
    return -1;
}

}  // namespace

std::string base64Encode(const std::string& bytes, char pad) {
    std::string text;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    text.reserve((bytes.size() + kGroupBytes - 1) / kGroupBytes * kGroupChars);
    for (std::size_t i = 0; i < bytes.size(); i += kGroupBytes) {
        const std::size_t present = std::min(kGroupBytes, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < kGroupBytes; ++k) {
            // The cast keeps bytes from 0x80 up from being sign-extended over the rest of the
            // group.
            const std::uint32_t b = k < present ? static_cast<unsigned char>(bytes[i + k]) : 0;
            group = (group << 8) | b;
        }
        for (std::size_t k = 0; k < kGroupChars; ++k) {
            // n bytes fill n + 1 characters. The single byte 0x4D gives the values 19 and 16, so
            // "TQ" and two pads.
            text.push_back(k <= present ? kAlphabet[(group >> (18 - 6 * k)) & 0x3F] : pad);
        }
    }
    return text;
}

bool base64Decode(Utf8Span text, std::string& output, char pad) {
    output.clear();
    bool valid = text.length % kGroupChars == 0;
    for (std::size_t i = 0; i + kGroupChars <= text.length; i += kGroupChars) {
        std::uint32_t group = 0;
        std::size_t read = 0;
        bool groupValid = true;
        // The first pad ends the group; characters after it are not examined.
        for (; read < kGroupChars && text.data[i + read] != pad; ++read) {
            const int sextet = sextetOf(text.data[i + read]);
            if (sextet < 0) {
                groupValid = false;
                break;
            }
            group |= static_cast<std::uint32_t>(sextet) << (18 - 6 * read);
        }
        // One character carries only 6 bits, too few for a byte.
        if (!groupValid || read < 2) {
            valid = false;
            continue;
        }
        // Two, three or four characters give one, two or three bytes; leftover low bits are
        // dropped.
        for (std::size_t k = 0; k + 1 < read; ++k) {
            output.push_back(static_cast<char>((group >> (16 - 8 * k)) & 0xFF));
        }
    }
    return valid;
}

}  // namespace zel::common::utils
