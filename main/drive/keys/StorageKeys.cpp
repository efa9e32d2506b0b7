#include "drive/keys/StorageKeys.h"

#include "ara/per/detail/file_format.h"
#include "ara/per/exceptions.h"
#include "ara/per/key_value_storage.h"

#include <memory>

namespace pos::drive {

namespace {

std::unique_ptr<ara::per::KeyValueStorage> open(const std::string& storage)
{
    try {
        return std::make_unique<ara::per::KeyValueStorage>(storage);
    } catch (const ara::per::ExceptionDamagedFile&) {
        return std::make_unique<ara::per::KeyValueStorage>(storage);  // the damaged file is aside now
    }
}

}  // namespace

AppliedKeys applyStorageKeys(const std::string& keysText, const std::string& keysName, const std::string& storage)
{
    const ara::per::detail::Values keys = ara::per::detail::readStorageText(keysText, keysName);
    const auto kvs = open(storage);
    AppliedKeys applied;
    for (const auto& [key, value] : keys) {
        kvs->SetValue(key, value);
        if (value.GetType() != ara::per::KvsType::kBoolean) {
            applied.values.push_back(key);
        } else {
            (value.GetBool() ? applied.on : applied.off).push_back(key);
        }
    }
    kvs->SyncToStorage();
    return applied;
}

}  // namespace pos::drive
