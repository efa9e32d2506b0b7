// Reading of a domain identifier, legacy text form included.
#include "zel/nav/middleware/interface/types/DomainId.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {

namespace {
// The legacy domain: four bytes, then two more, then the flag byte.
constexpr std::uint64_t kLegacySize = 7;
constexpr std::uint8_t kLegacyFillByte = 0xFF;
}  // namespace

void DomainId::accept(idtypes::GenericIdTypeDeserializer& visitor) {
    bool legacy = false;
    visitor.bind(data(), kSize, kHasValidFlag, kHasExtraByte, &legacy);
    visitor.begin();
    if (!legacy) {
        visitor.bind(data(), kSize, kHasValidFlag, kHasExtraByte, &legacy);
        visitor.visit();
        return;
    }
    visitor.bind(data(), kLegacySize, kHasValidFlag, kHasExtraByte, &legacy);
    try {
        visitor.visit();
    } catch (...) {
        // The visitor reset only the legacy range; leave the whole domain unset.
        reset();
        throw;
    }
    // Widen b0..b5 and the flag b6 to b0 b1 b2 b3 FF FF b4 b5 and the flag.
    const Bytes& b = bytes();
    setBytes({b[0], b[1], b[2], b[3], kLegacyFillByte, kLegacyFillByte, b[4], b[5], b[6]});
}

}}}}}  // namespace zel::nav::middleware::interface::types
