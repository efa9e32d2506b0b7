// Helpers of the identifier tests: identifiers from byte lists and a recording visitor.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_IDTYPES_TEST_IDTESTSUPPORT_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_IDTYPES_TEST_IDTESTSUPPORT_H

#include "zel/nav/middleware/interface/types/DomainId.h"
#include "zel/nav/middleware/interface/types/routing/GlobalLinkId.h"

#include <cstdint>
#include <vector>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace idtypes { namespace test {

inline DomainId validDomain(std::uint8_t first) {
    DomainId domain;
    for (std::size_t i = 0; i < DomainId::kIdBytes; ++i) {
        domain[i] = static_cast<std::uint8_t>(first + i);
    }
    domain.setValid();
    return domain;
}

inline routing::LinkId linkOf(std::uint8_t first) {
    routing::LinkId link;
    for (std::size_t i = 0; i < routing::LinkId::kSize; ++i) {
        link[i] = static_cast<std::uint8_t>(first + i);
    }
    return link;
}

/// The GlobalLinkId with domain bytes 01..08 and link bytes 10..15 used throughout.
inline routing::GlobalLinkId sampleLinkId() { return {validDomain(0x01), linkOf(0x10)}; }

/// Records what an identifier hands to a reading visitor.
class RecordingSerializer : public GenericIdTypeSerializer {
public:
    struct Visit {
        std::vector<std::uint8_t> bytes;
        bool hasValidFlag;
        bool hasExtraByte;
    };
    void visit() override {
        visits.push_back({std::vector<std::uint8_t>(m_data, m_data + m_size), m_hasValidFlag,
                          m_hasExtraByte});
    }
    std::vector<Visit> visits;
};

}}  // namespace idtypes::test
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
