// What a caller gets for a reply that is not a success: the exception of each return code.
#pragma once

#include <cstdint>
#include <exception>

namespace vo::com::cpp_binding {

/// The exception of a failed call's return code (not 0, and not an application error):
/// 0x81, 0x82, 0x86 give Transport_exception with that code, 0xFF Service_not_available_exception,
/// every other code Transport_exception with 0x8A.
std::exception_ptr reply_code_error(std::uint8_t code);

}  // namespace vo::com::cpp_binding
