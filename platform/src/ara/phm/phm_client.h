// Health management's client of one application instance.
#pragma once

#include <string>

namespace ara::phm {

class Phm_client {
public:
    /// Opens health management for the instance named by `instanceSpecifier`.
    explicit Phm_client(std::string instanceSpecifier);
    Phm_client(const Phm_client&) = delete;
    Phm_client& operator=(const Phm_client&) = delete;

    const std::string& instanceSpecifier() const noexcept { return m_instanceSpecifier; }

private:
    std::string m_instanceSpecifier;
};

}  // namespace ara::phm
