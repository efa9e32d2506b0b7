// The framework's fixed-width integer types.
#pragma once

#include <cstdint>

namespace veskcore {

using Sint32 = std::int32_t;
using Sint64 = std::int64_t;
using Uint8 = std::uint8_t;
using Uint16 = std::uint16_t;
using Uint32 = std::uint32_t;

}  // namespace veskcore
