// The storage file's text: a format version and the values, each with its kind, keys sorted.
#pragma once

#include "ara/per/kvs_type.h"

#include <map>
#include <string>
#include <string_view>

namespace ara::per::detail {

using Values = std::map<std::string, KvsType>;

/// The values as file text. Throws ExceptionLogicError for a key or text that is not UTF-8.
std::string writeStorageText(const Values& values);

/// The values of a file's text. Throws ExceptionDamagedFile naming `fileName`, the byte
/// position or key, and the fault.
Values readStorageText(std::string_view text, const std::string& fileName);

/// Throws ExceptionLogicError when the key or a text value could not be written to a file.
void checkStorable(const std::string& key, const KvsType& value);

}  // namespace ara::per::detail
