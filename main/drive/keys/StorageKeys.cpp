/*
 * Turns the text of a keys file into saved storage values in a fixed order: parse, check, open,
 * set, save. Parsing and checking both finish before the storage is opened, so a refused keys file
 * leaves no trace there. The result sorts the names by what was set, for the caller to report.
 */
#include "drive/keys/StorageKeys.h"

#include "params/ParamKeys.h"

#include "ara/per/detail/file_format.h"
#include "ara/per/exceptions.h"
#include "ara/per/key_value_storage.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace pos::drive {

namespace {

// Only the damaged-file exception leads to a second try; if that one throws too, the exception
// reaches the caller.
std::unique_ptr<ara::per::KeyValueStorage> open(const std::string& storage)
{
    try {
        return std::make_unique<ara::per::KeyValueStorage>(storage);
    } catch (const ara::per::ExceptionDamagedFile&) {
        return std::make_unique<ara::per::KeyValueStorage>(storage);  // the damaged file is aside now
    }
}

/// Every key is a tuning key of the kind the application reads it with.
void checkTuningKeys(const ara::per::detail::Values& keys, const std::string& keysName)
{
    for (const auto& entry : keys) {
        const std::string& key = entry.first;
        const ara::per::KvsType& value = entry.second;
        const auto* const end = std::end(param_keys::kTuningKeys);
        const auto* const known = std::find_if(std::begin(param_keys::kTuningKeys), end,
                                               [&](const param_keys::TuningKey& k) { return key == k.name; });
        if (known == end) {
            throw ara::per::ExceptionDamagedFile(keysName + ": key \"" + key + "\": not a key of the application");
        }
        // Kinds must be equal, nothing is converted: a uint8 of 1 for a bool key is refused.
        if (known->kind != value.GetType()) {
            using ara::per::detail::kindName;
            throw ara::per::ExceptionDamagedFile(keysName + ": key \"" + key + "\": a " + kindName(value.GetType()) +
                                                 ", the application reads a " + kindName(known->kind));
        }
    }
}

}  // namespace

AppliedKeys applyStorageKeys(const std::string& keysText, const std::string& keysName, const std::string& storage)
{
    const ara::per::detail::Values keys = ara::per::detail::readStorageText(keysText, keysName);
    checkTuningKeys(keys, keysName);
    const auto kvs = open(storage);
    AppliedKeys applied;
    for (const auto& [key, value] : keys) {
        kvs->SetValue(key, value);
        // GetBool is asked only of boolean values; a key of another kind is listed by name,
        // without its value.
        if (value.GetType() != ara::per::KvsType::kBoolean) {
            applied.values.push_back(key);
        } else {
            (value.GetBool() ? applied.on : applied.off).push_back(key);
        }
    }
    // One save after the loop covers the whole set of keys.
    kvs->SyncToStorage();
    return applied;
}

}  // namespace pos::drive
