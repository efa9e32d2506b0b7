// Base64 with the standard alphabet and a pad character chosen by the caller.
#pragma once

#include <string>

#include "zel/common/utils/Utf8Span.h"

namespace zel::common::utils {

// Four characters per started group of three bytes, the missing ones replaced by pad.
std::string base64Encode(const std::string& bytes, char pad);

// Decodes every complete group of four characters into output (cleared first). True only when the
// text length is a multiple of 4, every character was valid and no group had its pad at position 0
// or 1.
bool base64Decode(Utf8Span text, std::string& output, char pad);

}  // namespace zel::common::utils
