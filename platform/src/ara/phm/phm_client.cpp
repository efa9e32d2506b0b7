#include "ara/phm/phm_client.h"

namespace ara::phm {

Phm_client::Phm_client(std::string instanceSpecifier) : m_instanceSpecifier(std::move(instanceSpecifier)) {}

}  // namespace ara::phm
