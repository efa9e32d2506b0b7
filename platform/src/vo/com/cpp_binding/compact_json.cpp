/*
 * Writes a JSON value as compact text by walking it recursively and appending to a single string.
 * Objects, arrays and floating-point numbers are formatted here, so their layout is fixed; other
 * values and object keys go through the library's dump.
 */
#include "vo/com/cpp_binding/compact_json.h"

#include <clocale>
#include <cmath>
#include <cstdio>

namespace vo::com::cpp_binding {

namespace {

constexpr int kFloatPrecision = 15;

void append_float(std::string& out, double value)
{
    // JSON has no notation for infinity or NaN.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // The longest result has 22 characters: sign, 15 digits, point and an exponent such as e-300.
    char digits[40];
    const int length = std::snprintf(digits, sizeof digits, "%.*g", kFloatPrecision, value);
    const char point = *std::localeconv()->decimal_point;
    bool plain = true;
    for (int i = 0; i < length; ++i) {
        if (digits[i] == point) {
            digits[i] = '.';  // whatever the process locale says
        }
        // Tested after the point has been replaced, so a locale's comma counts as a point. 2.0
        // prints as \"2\" and gets \".0\" below, while 1e20 prints as \"1e+20\" and stays as it
        // is; the suffix keeps the number recognisable as floating.
        plain = plain && digits[i] != '.' && digits[i] != 'e';
    }
    out.append(digits, static_cast<std::size_t>(length));
    if (plain) {
        out += ".0";
    }
}

void append(std::string& out, const nlohmann::json& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::object: {
        out += '{';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {  // the library's map: keys in byte order
            if (!first) {
                out += ',';
            }
            first = false;
            // Dumping the key as a JSON string adds the quotes and escapes.
            out += nlohmann::json(it.key()).dump();
            out += ':';
            append(out, it.value());
        }
        out += '}';
        break;
    }
    case nlohmann::json::value_t::array: {
        out += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first) {
                out += ',';
            }
            first = false;
            append(out, element);
        }
        out += ']';
        break;
    }
    case nlohmann::json::value_t::number_float:
        append_float(out, value.get<double>());
        break;
    default:  // strings, integers, booleans, null
        out += value.dump();
        break;
    }
}

}  // namespace

std::string compact_dump(const nlohmann::json& value)
{
    std::string out;
    append(out, value);
    return out;
}

}  // namespace vo::com::cpp_binding
