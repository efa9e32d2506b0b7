// Counts of a service interface that a port is made with: events (field notifiers included) and
// methods (field getters and setters included).
#pragma once

#include <cstdint>

namespace vo::com::cpp_binding {

struct Interface_description {
    std::uint16_t events = 0;
    std::uint16_t methods = 0;
};

/// The interface description of a service interface type of the generated form (README).
template <typename Service>
constexpr Interface_description description_of()
{
    return Interface_description{Service::kEventCount, Service::kMethodCount};
}

}  // namespace vo::com::cpp_binding
