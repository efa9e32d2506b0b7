// Text form of identifiers.
#include "zel/nav/middleware/interface/types/idtypes/string/StringSerializer.h"

#include "zel/nav/middleware/interface/types/idtypes/string/IdTextForm.h"

#include <iomanip>
#include <ostream>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace idtypes { namespace string {

namespace {

std::uint32_t littleEndian32(const std::uint8_t* b) {
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::uint32_t littleEndian16(const std::uint8_t* b) {
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8);
}

}  // namespace

void StringSerializer::visit() {
    std::ostream& out = *m_out;
    if (m_hasValidFlag && (m_data[m_size - 1] & kValidFlagMask) == 0) {
        out << kInvalidIdText;
        return;
    }
    if (m_headerWritten) {
        out << kSeparator;
    } else {
        out << kHeader;
        m_headerWritten = true;
    }

    const std::uint64_t printed = printedSize();
    const std::ios_base::fmtflags base = out.flags() & std::ios_base::basefield;
    out.setf(std::ios_base::hex, std::ios_base::basefield);
    out.fill('0');

    const std::uint64_t words = printed / kWordBytes;
    std::uint64_t pos = 0;
    for (std::uint64_t k = 0; k < words; ++k, pos += kWordBytes) {
        const std::uint32_t w = littleEndian32(m_data + pos);
        if (k > 0) {
            out << kSeparator;
        }
        out << std::setw(kHalfWordDigits) << (w >> 16) << kSeparator << std::setw(kHalfWordDigits)
            << (w & 0xFFFFu);
    }
    if (printed - pos >= kHalfWordBytes) {
        if (words > 0) {
            out << kSeparator;
        }
        out << std::setw(kHalfWordDigits) << littleEndian16(m_data + pos);
        pos += kHalfWordBytes;
    }
    if (printed - pos == 1) {
        if (pos > 0) {
            out << kSeparator;
        }
        out << std::setw(kByteDigits) << static_cast<unsigned>(m_data[pos]);
    }
    out.setf(base, std::ios_base::basefield);
}

std::unique_ptr<GenericIdTypeSerializer> createStringSerializer(std::ostream& out) {
    return std::make_unique<StringSerializer>(out);
}

}}  // namespace idtypes::string
}}}}}  // namespace zel::nav::middleware::interface::types
