// The domain of the map data: the two 16-bit domain parts of a reference base.
#pragma once

#include "hybridmap/store/MapTypes.h"

#include <cstdint>

namespace hybridmap {

/// Bytes 0-1 the first part, 2-3 the second (little-endian), 4-7 unset, valid.
class KIRODomainId : public DomainId {
public:
    KIRODomainId(std::uint16_t domainPart0, std::uint16_t domainPart1);
    ~KIRODomainId() override = default;
    KIRODomainId(const KIRODomainId&) = default;
    KIRODomainId& operator=(const KIRODomainId&) = default;
};

}  // namespace hybridmap
