// The storage kind of each value type the application keeps, how it is taken out of a stored
// value and how it is written to the log.
#pragma once

#include "ara/per/kvs_type.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace persistency_kinds {

// Declared but not defined, so get for a type without a specialization below fails to compile.
template <typename T>
struct KvsKind;

template <>
struct KvsKind<bool> {
    static constexpr ara::per::KvsType::Type kType = ara::per::KvsType::kBoolean;
    static bool extract(const ara::per::KvsType& v) { return v.GetBool(); }
    static std::string text(bool value) { return value ? "1" : "0"; }
};

template <typename T, ara::per::KvsType::Type type>
struct NarrowUIntKind {
    static constexpr ara::per::KvsType::Type kType = type;
    // Persistency::get compares kType with the stored kind before it calls this, so the narrowing
    // cast meets a value of the matching width.
    static T extract(const ara::per::KvsType& v) { return static_cast<T>(v.GetUInt()); }
    // std::to_string works on the number, so a std::uint8_t of 65 is logged as 65; streamed
    // directly it would appear as the character A.
    static std::string text(T value) { return std::to_string(value); }
};

template <>
struct KvsKind<std::uint8_t> : NarrowUIntKind<std::uint8_t, ara::per::KvsType::kUInt8> {};
template <>
struct KvsKind<std::uint16_t> : NarrowUIntKind<std::uint16_t, ara::per::KvsType::kUInt16> {};
template <>
struct KvsKind<std::uint32_t> : NarrowUIntKind<std::uint32_t, ara::per::KvsType::kUInt32> {};

template <>
struct KvsKind<std::uint64_t> {
    static constexpr ara::per::KvsType::Type kType = ara::per::KvsType::kUInt64;
    static std::uint64_t extract(const ara::per::KvsType& v) { return v.GetUInt64(); }
    static std::string text(std::uint64_t value) { return std::to_string(value); }
};

template <>
struct KvsKind<double> {
    static constexpr ara::per::KvsType::Type kType = ara::per::KvsType::kDouble;
    static double extract(const ara::per::KvsType& v) { return v.GetDouble(); }
    static std::string text(double value)
    {
        // Default stream formatting keeps six significant digits: 3.14159265 is logged as 3.14159
        // and 0.0000001 as 1e-07. Only the log text is shortened, not the value that get returns.
        std::ostringstream out;
        out << value;
        return out.str();
    }
};

template <>
struct KvsKind<std::string> {
    static constexpr ara::per::KvsType::Type kType = ara::per::KvsType::kString;
    static std::string extract(const ara::per::KvsType& v) { return v.GetString(); }
    // Returns a reference to the argument, which must therefore outlive the use of the result.
    static const std::string& text(const std::string& value) { return value; }
};

/// The stored form of a value.
template <typename T>
ara::per::KvsType toKvs(const T& value)
{
    return ara::per::KvsType(value);
}
// Chosen over the template for byte vectors, because KvsType takes bytes as pointer and length.
inline ara::per::KvsType toKvs(const std::vector<std::uint8_t>& bytes) { return ara::per::KvsType(bytes.data(), bytes.size()); }

}  // namespace persistency_kinds
