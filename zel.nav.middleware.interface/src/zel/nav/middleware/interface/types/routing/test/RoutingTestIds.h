// Test helper: valid identifiers of one test domain, told apart by their first byte.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_TEST_ROUTINGTESTIDS_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_TEST_ROUTINGTESTIDS_H

#include <cstdint>

#include "zel/nav/middleware/interface/types/routing/GlobalIntersectionId.h"
#include "zel/nav/middleware/interface/types/routing/GlobalLinkId.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types { namespace routing {
namespace testids {

constexpr std::uint8_t kTestDomainByte = 9;

inline GlobalIntersectionId nodeId(std::uint8_t k) {
    GlobalIntersectionId id;
    id.domainId[0] = kTestDomainByte;
    id.domainId.setValid();
    id.intersectionId[0] = k;
    return id;
}

inline GlobalLinkId linkId(std::uint8_t k) {
    GlobalLinkId id;
    id.domainId[0] = kTestDomainByte;
    id.domainId.setValid();
    id.linkId[0] = k;
    return id;
}

}  // namespace testids
}}}}}}  // namespace zel::nav::middleware::interface::types::routing

#endif
