/*
 * Keeps the instance name, moved in from the by-value argument.
 */
#include "ara/phm/phm_client.h"

namespace ara::phm {

Phm_client::Phm_client(std::string instance) : m_instance(std::move(instance)) {}

}  // namespace ara::phm
