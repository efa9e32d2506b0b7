// Errors that the communication binding raises towards its callers.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vo::com {

/// A port or identifier the binding cannot use (an empty instance, an instance offered twice).
class Invalid_argument_exception : public std::invalid_argument {
public:
    explicit Invalid_argument_exception(const std::string& text) : std::invalid_argument(text) {}
};

/// An operation that the current state does not allow (a failed offer condition, no runtime).
class Illegal_state_exception : public std::logic_error {
public:
    explicit Illegal_state_exception(const std::string& text) : std::logic_error(text) {}
};

/// A call on an instance that is not offered, or one that went away before replying.
class Service_not_available_exception : public std::runtime_error {
public:
    Service_not_available_exception() : std::runtime_error("Service not available exception") {}
};

/// A call that failed on the way: the reply code tells how.
class Transport_exception : public std::runtime_error {
public:
    explicit Transport_exception(std::uint8_t code) : std::runtime_error("Transport exception"), m_code(code) {}
    std::uint8_t code() const noexcept { return m_code; }

private:
    std::uint8_t m_code;
};

}  // namespace vo::com
