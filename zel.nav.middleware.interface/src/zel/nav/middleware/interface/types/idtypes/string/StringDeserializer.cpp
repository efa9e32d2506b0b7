// Reading of the identifier text form.
#include "zel/nav/middleware/interface/types/idtypes/string/StringDeserializer.h"

#include "zel/nav/middleware/interface/types/idtypes/ByteGroups.h"
#include "zel/nav/middleware/interface/types/idtypes/string/IdTextForm.h"

#include "zel/common/errors/InvalidArgumentException.h"

#include <cstring>
#include <istream>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace idtypes { namespace string {

namespace {

using zel::common::errors::InvalidArgumentException;

// Parses the text form from a stream. begin consumes the header or the invalid text once, then
// each visit reads the groups of one identifier, with a separator before it unless it is the
// first. m_headerRead, m_firstIdentifier and m_identifierPresent carry over between visits, so one
// deserializer belongs to one text. Failures surface as InvalidArgumentException with one of the
// messages below, which the tests compare literally.
constexpr char kInvalidSizeMessage[] = "String in stream buffer has invalid size.";
constexpr char kInvalidUnsetIdMessage[] = "Invalid string for uninitialized ID in stream buffer.";
constexpr char kMissingHeaderMessage[] = "Invalid ID string in stream buffer, missing header.";
constexpr char kMissingSeparatorMessage[] = "Invalid ID string in stream buffer, missing \":\".";

/// Longest group: two half words read as one 32-bit number.
constexpr std::size_t kMaxGroupDigits = 2 * kHalfWordDigits;

// strncmp stops at the terminator, so a header cut short by the end of the stream simply compares
// unequal.
bool startsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

/// Value of the leading hexadecimal digits of `text`, 0 when there are none.
std::uint32_t leadingHexValue(const char* text, std::size_t length) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        } else {
            break;
        }
        // Each digit moves the earlier ones up four bits: "12" gives 0x1, then 0x12. Eight digits
        // fill the 32 bits, which is the longest group passed in.
        value = (value << 4) | digit;
    }
    return value;
}

}  // namespace

// Runs its body until a header or the invalid text was accepted. visit calls it each time, so an
// earlier call by the identifier does no harm.
void StringDeserializer::begin() {
    if (m_headerRead) {
        return;
    }
    // The extra zeroed character terminates the text for startsWith, even when the stream yields
    // fewer than two characters.
    char header[kHeaderLength + 1] = {};
    m_in->read(header, kHeaderLength);
    const bool legacy = startsWith(header, kLegacyHeader);
    if (legacy || startsWith(header, kHeader)) {
        m_identifierPresent = true;
        m_headerRead = true;
        m_firstIdentifier = true;
        if (legacy && m_legacyFlag != nullptr) {
            *m_legacyFlag = true;
        }
        return;
    }
    // Resetting before the checks leaves the identifier unset both for the invalid text and for a
    // bad header.
    resetIdentifier();
    if (!startsWith(header, kInvalidIdStart)) {
        throw InvalidArgumentException(kMissingHeaderMessage);
    }
    // Later visits return early because of this, so further identifiers given to this reader keep
    // their bytes.
    m_identifierPresent = false;
    char rest[kInvalidIdRestLength] = {};
    readFixed(rest, kInvalidIdRestLength);
    // rest has no terminator, so it is compared by length.
    if (std::memcmp(rest, kInvalidIdRest, kInvalidIdRestLength) != 0) {
        throw InvalidArgumentException(kInvalidUnsetIdMessage);
    }
    m_headerRead = true;
    m_firstIdentifier = true;
}

void StringDeserializer::visit() {
    begin();
    if (!m_identifierPresent) {
        return;
    }
    // The last byte is cleared before reading because the flag is later merged in with OR; old
    // bits would otherwise survive.
    if (hasTrailingByte()) {
        m_data[m_size - 1] = 0;
    }
    try {
        readIdentifier();
    } catch (const InvalidArgumentException&) {
        // Groups already stored are discarded, so a failure halfway leaves no mix of old and new
        // bytes.
        resetIdentifier();
        throw;
    }
    // The text does not print the flag. An identifier that was read in full counts as valid, and a
    // domain ends with the flag byte 0x01.
    if (m_hasValidFlag) {
        m_data[m_size - 1] = static_cast<std::uint8_t>(m_data[m_size - 1] | kValidFlagMask);
    }
    m_firstIdentifier = false;
}

void StringDeserializer::readIdentifier() {
    if (!m_firstIdentifier) {
        readSeparator();
    }
    forEachGroup(printedSize(), [this](std::uint64_t pos, std::uint64_t bytes) {
        if (pos > 0) {
            readSeparator();
        }
        std::uint32_t value = 0;
        if (bytes == kWordBytes) {
            // Both halves of a word are parsed together as one number.
            char digits[kMaxGroupDigits];
            readFixed(digits, kHalfWordDigits);
            readSeparator();
            readFixed(digits + kHalfWordDigits, kHalfWordDigits);
            value = leadingHexValue(digits, kMaxGroupDigits);
        } else {
            value = readHexGroup(bytes == kHalfWordBytes ? kHalfWordDigits : kByteDigits);
        }
        // For "0403:0201" the digits are "04030201", the value is 0x04030201 and the stored bytes
        // are 01 02 03 04.
        storeLittleEndian(m_data + pos, value, bytes);
    });
}

void StringDeserializer::readSeparator() {
    char c = 0;
    if (!m_in->get(c) || c != kSeparator) {
        throw InvalidArgumentException(kMissingSeparatorMessage);
    }
}

void StringDeserializer::readFixed(char* text, std::size_t count) {
    m_in->read(text, static_cast<std::streamsize>(count));
    if (!*m_in || static_cast<std::size_t>(m_in->gcount()) != count) {
        throw InvalidArgumentException(kInvalidSizeMessage);
    }
}

// digits must not exceed kMaxGroupDigits, the size of the local buffer.
std::uint32_t StringDeserializer::readHexGroup(std::size_t digits) {
    char text[kMaxGroupDigits];
    readFixed(text, digits);
    return leadingHexValue(text, digits);
}

std::unique_ptr<GenericIdTypeDeserializer> createStringDeserializer(std::istream& in) {
    return std::make_unique<StringDeserializer>(in);
}

}}  // namespace idtypes::string
}}}}}  // namespace zel::nav::middleware::interface::types
