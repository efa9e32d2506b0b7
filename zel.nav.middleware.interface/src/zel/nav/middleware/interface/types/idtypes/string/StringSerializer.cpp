// Text form of identifiers.
#include "zel/nav/middleware/interface/types/idtypes/string/StringSerializer.h"

#include "zel/nav/middleware/interface/types/idtypes/ByteGroups.h"
#include "zel/nav/middleware/interface/types/idtypes/string/IdTextForm.h"

#include <iomanip>
#include <ostream>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace idtypes { namespace string {

// Prints one identifier per call, with m_headerWritten choosing between the header and a separator
// in front of it. An identifier whose valid flag is clear becomes the invalid text and leaves
// m_headerWritten untouched, so the next valid one still gets the header if none was written. The
// stream's number base is restored at the end, while the fill character stays '0'.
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

    // Just the base bits are saved, so a caller's uppercase setting still applies to the digits.
    const std::ios_base::fmtflags base = out.flags() & std::ios_base::basefield;
    out.setf(std::ios_base::hex, std::ios_base::basefield);
    out.fill('0');
    forEachGroup(printedSize(), [this, &out](std::uint64_t pos, std::uint64_t bytes) {
        if (pos > 0) {
            out << kSeparator;
        }
        const std::uint32_t value = loadLittleEndian(m_data + pos, bytes);
        // setw lasts for one output, so each half sets it again. Bytes 01 02 03 04 load as
        // 0x04030201 and print as "0403:0201".
        if (bytes == kWordBytes) {
            // A word reads as its high half, ":", its low half: bytes b3 b2 : b1 b0.
            out << std::setw(kHalfWordDigits) << (value >> 16) << kSeparator
                << std::setw(kHalfWordDigits) << (value & 0xFFFFu);
        } else {
            out << std::setw(bytes == kHalfWordBytes ? kHalfWordDigits : kByteDigits) << value;
        }
    });
    out.setf(base, std::ios_base::basefield);
}

std::unique_ptr<GenericIdTypeSerializer> createStringSerializer(std::ostream& out) {
    return std::make_unique<StringSerializer>(out);
}

}}  // namespace idtypes::string
}}}}}  // namespace zel::nav::middleware::interface::types
