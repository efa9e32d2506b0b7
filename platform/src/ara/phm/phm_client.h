// Health management's client of one application instance.
#pragma once

#include <string>

namespace ara::phm {

class Phm_client {
public:
    /// Opens health management for the application instance named `instance`.
    explicit Phm_client(std::string instance);
    Phm_client(const Phm_client&) = delete;
    Phm_client& operator=(const Phm_client&) = delete;

    const std::string& instance() const noexcept { return m_instance; }

private:
    std::string m_instance;
};

}  // namespace ara::phm
