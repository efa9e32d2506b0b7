// The framework's integer and text types: fixed-width integers, 32-bit wide strings and their lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veskcore {

using Sint32 = std::int32_t;
using Sint64 = std::int64_t;
using Uint8 = std::uint8_t;
using Uint16 = std::uint16_t;
using Uint32 = std::uint32_t;

/// A list of wide texts: error parameters, error texts, directory entries.
using WStringList = std::vector<std::wstring>;
/// A buffer of bytes for the file port.
using ByteVector = std::vector<Uint8>;

static_assert(sizeof(wchar_t) == 4, "the framework's wide characters hold one 32-bit code point");

}  // namespace veskcore
