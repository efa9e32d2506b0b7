// The year that struct tm counts its tm_year field from.
#pragma once

#include <cstdint>

namespace zel::common::system {

constexpr std::int64_t kTmYearBase = 1900;

}  // namespace zel::common::system
