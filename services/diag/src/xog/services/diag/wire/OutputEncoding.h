// Writes a Read record's output arguments one after the other in plain SOME/IP form, and their
// entries of the reply trace ("<n>_uint8", "<n>_uint16", "<n>_array", "<n>_vector").
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace xog::services::diag::wire {

namespace detail {

// Writes the lowest `width` bytes of the value, highest first: 0x1234 with width 2 is shifted by 8
// and then by 0, giving 12 34.
inline void appendBigEndian(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t width)
{
    // Runs from width down to 1 and subtracts 1 in the shift, because an unsigned index counted
    // down to 0 inclusive would wrap and never end.
    for (std::size_t i = width; i > 0; --i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * (i - 1))));
    }
}

inline void appendArgument(std::vector<std::uint8_t>& out, std::uint8_t value) { out.push_back(value); }
inline void appendArgument(std::vector<std::uint8_t>& out, std::uint16_t value) { appendBigEndian(out, value, 2); }
// A 4-byte count goes before the bytes, so 01 02 03 becomes 00 00 00 03 01 02 03; an empty list is
// four zero bytes.
template <typename Bytes>
void appendBytes(std::vector<std::uint8_t>& out, const Bytes& bytes)
{
    appendBigEndian(out, bytes.size(), 4);
    out.insert(out.end(), bytes.begin(), bytes.end());
}
// A fixed-size array gets the length field too, although its size is known from the type.
template <std::size_t N>
void appendArgument(std::vector<std::uint8_t>& out, const std::array<std::uint8_t, N>& value)
{
    appendBytes(out, value);
}
inline void appendArgument(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& value)
{
    appendBytes(out, value);
}

// The overload is chosen by type alone and the value is ignored. An argument type needs a matching
// appendArgument and typeWord, or the record does not compile.
inline const char* typeWord(std::uint8_t) { return "uint8"; }
inline const char* typeWord(std::uint16_t) { return "uint16"; }
template <std::size_t N>
const char* typeWord(const std::array<std::uint8_t, N>&)
{
    return "array";
}
inline const char* typeWord(const std::vector<std::uint8_t>&) { return "vector"; }

template <typename T>
nlohmann::json traceValue(const T& value)
{
    if constexpr (std::is_integral_v<T>) {
        return static_cast<unsigned>(value);
    } else {
        // Created as an array explicitly, so that an empty list is traced as [] and not as null.
        nlohmann::json list = nlohmann::json::array();
        for (const auto byte : value) {
            list.push_back(static_cast<unsigned>(byte));
        }
        return list;
    }
}

}  // namespace detail

/// Appends the arguments of `output` to `out`.
template <typename Output>
void encodeOutput(const Output& output, std::vector<std::uint8_t>& out)
{
    // The comma fold runs from left to right, so the order of kArguments is the order on the wire.
    std::apply([&](auto... members) { (detail::appendArgument(out, output.*members), ...); }, Output::kArguments);
}

/// The "generated_type" object of the reply trace: one entry per argument, numbered from 1.
template <typename Output>
nlohmann::json traceOutput(const Output& output)
{
    nlohmann::json object = nlohmann::json::object();
    // Raised before each use: a uint8 followed by an array gives "1_uint8" and "2_array".
    unsigned number = 0;
    std::apply(
        [&](auto... members) {
            ((object[std::to_string(++number) + "_" + detail::typeWord(output.*members)] =
                  detail::traceValue(output.*members)),
             ...);
        },
        Output::kArguments);
    return object;
}

}  // namespace xog::services::diag::wire
