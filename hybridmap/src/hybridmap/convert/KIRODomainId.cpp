#include "hybridmap/convert/KIRODomainId.h"

namespace hybridmap {

KIRODomainId::KIRODomainId(std::uint16_t domainPart0, std::uint16_t domainPart1)
{
    (*this)[0] = static_cast<std::uint8_t>(domainPart0);
    (*this)[1] = static_cast<std::uint8_t>(domainPart0 >> 8);
    (*this)[2] = static_cast<std::uint8_t>(domainPart1);
    (*this)[3] = static_cast<std::uint8_t>(domainPart1 >> 8);
    setValid();
}

}  // namespace hybridmap
