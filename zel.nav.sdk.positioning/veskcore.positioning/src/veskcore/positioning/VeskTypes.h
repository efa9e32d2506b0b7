// The framework's integer and text types: fixed-width integers, 32-bit wide strings and their lists.
#pragma once

#include <string>
#include <vector>

#include "veskcore/positioning/types/VeskIntegerTypes.h"

namespace veskcore {

/// A list of wide texts: error parameters, error texts, directory entries.
using WStringList = std::vector<std::wstring>;
/// A buffer of bytes for the file port.
using ByteVector = std::vector<Uint8>;

static_assert(sizeof(wchar_t) == 4, "the framework's wide characters hold one 32-bit code point");

}  // namespace veskcore
