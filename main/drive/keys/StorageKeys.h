// The enable keys of a drive run: every key of a keys file (in the storage's own file format) set
// in the application's key-value storage, which keeps its other values.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace pos::drive {

/// The largest keys file that is read: the bundled one of every key takes half a kilobyte.
inline constexpr std::size_t kKeysFileLimit = 1024u * 1024u;

/// The storage the application reads its keys from.
inline constexpr const char* kApplicationStorage = "POS_Key_Value_Port";

/// What a keys file set, by name in file order: switches on, switches off, other values.
struct AppliedKeys {
    std::vector<std::string> on;
    std::vector<std::string> off;
    std::vector<std::string> values;
};

/// Sets the keys of `keysText` (named `keysName` in errors) in `storage` and saves it. A damaged
/// storage file is kept aside and the keys go into a fresh one. Throws the storage's exceptions;
/// ExceptionDamagedFile, before anything is set, for a keys file with a key given twice, a key
/// that is not a tuning key or a value of another kind than the application reads.
AppliedKeys applyStorageKeys(const std::string& keysText, const std::string& keysName,
                             const std::string& storage = kApplicationStorage);

}  // namespace pos::drive
