// Payload buffers for replies and notifications.
#pragma once

#include "zu/com/runtime/serialized_payload.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace vo::com::cpp_binding {

/// A new, empty, shared byte buffer with room for `capacity` bytes.
inline zu::com::runtime::Payload_buffer get_shared_payload(std::size_t capacity)
{
    auto buffer = std::make_shared<std::vector<std::uint8_t>>();
    buffer->reserve(capacity);
    return buffer;
}

}  // namespace vo::com::cpp_binding
