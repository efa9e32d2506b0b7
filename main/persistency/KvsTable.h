// The in-memory table that the storage gateway can work over in place of the platform storage:
// key texts in byte order, each with a value of one of eight kinds.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace persistency_table {

/// The kinds in tag order: bool, 8-, 16-, 32-, 64-bit unsigned, double, text, byte vector.
using Value = std::variant<bool, std::uint8_t, std::uint16_t, std::uint32_t, std::uint64_t, double, std::string,
                           std::vector<std::uint8_t>>;
using Table = std::map<std::string, Value>;
/// The byte count with which a binary value is taken into the table.
using BinarySizeProvider = std::function<std::size_t()>;

}  // namespace persistency_table
