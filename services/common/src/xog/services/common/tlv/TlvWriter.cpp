/*
 * Appends unsigned integers and length fields to a byte buffer in the configured byte order. A
 * length is checked for its field size and its range before its bytes go through the plain integer
 * writer, so a refused length leaves the buffer as it was.
 */
#include "xog/services/common/tlv/TlvErrors.h"
#include "xog/services/common/tlv/TlvSerialize.h"

#include <stdexcept>

namespace xog::services::common::tlv {

void writeUnsigned(std::size_t width, std::uint64_t value, Bytes& out, const SerializationSettings& settings)
{
    for (std::size_t i = 0; i < width; ++i) {
        // Big-endian puts the highest byte first: 0x1234 in width 2 gives shifts 1 and 0, so 0x12,
        // then 0x34.
        const std::size_t shift = settings.byteOrder == kLittleEndian ? i : width - 1 - i;
        out.push_back(static_cast<std::uint8_t>(value >> (8 * shift)));
    }
}

void writeLengthField(std::size_t size, std::uint64_t value, Bytes& out, const SerializationSettings& settings)
{
    if (size != 0 && size != 1 && size != 2 && size != 4) {
        throw std::invalid_argument(errors::kInvalidLengthFieldSize);
    }
    if (size == 0) {
        return;
    }
    const std::uint64_t limit = (std::uint64_t{1} << (8 * size)) - 1;
    if (value > limit) {
        throw std::overflow_error(errors::kLengthDoesNotFit);
    }
    writeUnsigned(size, value, out, settings);
}

void checkVectorLengthField(const SerializationSettings& settings)
{
    if (settings.arrayLengthFieldSize == 0) {
        throw std::invalid_argument(errors::kVectorWithoutLengthField);
    }
}

}  // namespace xog::services::common::tlv
