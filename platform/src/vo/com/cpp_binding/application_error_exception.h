// Base of the application errors that a method's interface declares.
#pragma once

#include <cstdint>
#include <exception>
#include <vector>

namespace vo::com::cpp_binding {

class Application_error_exception : public std::exception {
public:
    /// The return code that carries this error in a reply.
    virtual std::uint8_t error_code() const noexcept = 0;
    /// Appends the error's payload to `payload`.
    virtual void serialize(std::vector<std::uint8_t>& payload) const = 0;
};

}  // namespace vo::com::cpp_binding
