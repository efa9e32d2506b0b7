// The storage file's text: a format version and the values, each with its kind, keys sorted.
#pragma once

#include "ara/per/kvs_type.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ara::per::detail {

using Values = std::map<std::string, KvsType>;

/// The values as file text. Throws ExceptionLogicError for a key or text that is not UTF-8.
std::string writeStorageText(const Values& values);

/// The kind's name in the file ("bool", "uint8", ... "binary"; "none" for an empty value).
const char* kindName(KvsType::Type type);

/// The values of a file's text. Throws ExceptionDamagedFile naming `fileName`, the byte
/// position or key, and the fault; without `refused` also for a key given twice. With
/// `refused`, an entry that cannot be taken (no kind, a value not of its kind or outside its
/// range) is left out and its fault added there instead; only a file that is not a storage file
/// as a whole throws.
Values readStorageText(std::string_view text, const std::string& fileName,
                       std::vector<std::string>* refused = nullptr);

/// Throws ExceptionLogicError when the key or a text value could not be written to a file.
void checkStorable(const std::string& key, const KvsType& value);

}  // namespace ara::per::detail
