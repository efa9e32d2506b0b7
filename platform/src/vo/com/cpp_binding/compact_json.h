// The compact JSON text of the binding's incidents and of the traces of service data: no blanks,
// keys in byte order, floating numbers as "%.15g" with ".0" when neither "." nor "e" shows,
// non-finite numbers as null, strings through the JSON library's string serialiser.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace vo::com::cpp_binding {

/// The text of `value`. A string that is not valid UTF-8 raises the library's type error.
std::string compact_dump(const nlohmann::json& value);

}  // namespace vo::com::cpp_binding
