// The kinds of member values a TLV struct holds, and how each is classified for reading, writing
// and tracing: scalars (integers, bool, enumerations, float, double), strings, fixed arrays of
// scalars, vectors of scalars or structs, and structs with a member table.
#pragma once

#include "xog/services/common/tlv/TlvLayout.h"

#include <array>
#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

namespace xog::services::common::tlv {

template <typename T>
inline constexpr bool isScalar = std::is_arithmetic_v<T> || std::is_enum_v<T>;

template <typename T>
struct IsVector : std::false_type {};
template <typename T, typename A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <typename T>
inline constexpr bool isVector = IsVector<T>::value;

template <typename T>
struct IsFixedArray : std::false_type {};
template <typename T, std::size_t N>
struct IsFixedArray<std::array<T, N>> : std::true_type {};
template <typename T>
inline constexpr bool isFixedArray = IsFixedArray<T>::value;

template <typename T>
inline constexpr bool isString = std::is_same_v<T, std::string>;

/// The wire width of a scalar: its declared type's size; bool is one byte.
template <typename T>
constexpr std::size_t scalarWidth()
{
    static_assert(isScalar<T>);
    return sizeof(T);
}

/// The value type of an optional member.
template <typename Opt>
using ValueOf = typename Opt::value_type;

/// A fixed array holds scalars; a vector holds scalars or structs.
template <typename T>
constexpr void checkKind()
{
    if constexpr (isFixedArray<T>) {
        static_assert(isScalar<typename T::value_type>, "fixed arrays hold scalars");
    } else if constexpr (isVector<T>) {
        static_assert(isScalar<typename T::value_type> || isStruct<typename T::value_type>,
                      "vectors hold scalars or structs");
    } else {
        static_assert(isScalar<T> || isString<T> || isStruct<T>, "not a TLV member kind");
    }
}

}  // namespace xog::services::common::tlv
