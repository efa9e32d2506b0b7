/*
 * Maps the return code of a failed call to an exception, handed back as an exception_ptr so that
 * the caller can store it and rethrow it later, also on another thread.
 */
#include "vo/com/cpp_binding/reply_errors.h"

#include "vo/com/exceptions.h"
#include "vo/com/transport/transport.h"

#include <algorithm>
#include <array>

namespace vo::com::cpp_binding {

namespace {

using transport::Reply_code;

/// Codes passed on as they came in a Transport_exception.
constexpr std::array<std::uint8_t, 3> kKeptTransportCodes{Reply_code::kUnknownService, Reply_code::kUnknownMethod,
                                                          Reply_code::kTimeout};

}  // namespace

std::exception_ptr reply_code_error(std::uint8_t code)
{
    if (code == Reply_code::kServiceNotAvailable) {
        return std::make_exception_ptr(Service_not_available_exception());
    }
    // Codes outside the list lose their value: 0x05, for example, reaches the caller as
    // kMalformedMessage.
    const bool kept = std::find(kKeptTransportCodes.begin(), kKeptTransportCodes.end(), code) != kKeptTransportCodes.end();
    return std::make_exception_ptr(Transport_exception(kept ? code : std::uint8_t{Reply_code::kMalformedMessage}));
}

}  // namespace vo::com::cpp_binding
