// The key-value storage: named sets of typed values, kept in a JSON file in the storage folder.
#pragma once

#include "ara/per/kvs_type.h"

#include <memory>
#include <string>
#include <vector>

namespace ara::per {

/// Environment variable naming the storage folder, and the folder used when it is not set.
extern const char* const kStorageFolderVariable;
extern const char* const kDefaultStorageFolder;
/// File of the start values, read while a storage has no file of its own.
extern const char* const kInitialDataFileName;

namespace detail {
struct SharedStorage;
}

/// Storage `name` lives in the file "<name>.json" of the storage folder. Changes stay in memory
/// until SyncToStorage. Objects of one name alive at once share one state; one opened after all
/// of them are gone reads the file anew. Every operation may be called from any thread.
class KeyValueStorage {
public:
    /// Opens the storage, making the folder when it is missing (a warning names it: every value
    /// then starts at its default). Throws ExceptionStorageLocationNotFound when the folder
    /// cannot be made, ExceptionDamagedFile when the file is not a valid storage file or larger
    /// than any the storage writes (it is then kept aside as
    /// "<name>.json.damaged-<UTC time>"), ExceptionPhysicalStorageError when it cannot be read.
    explicit KeyValueStorage(const std::string& name);
    ~KeyValueStorage();
    KeyValueStorage(const KeyValueStorage&) = delete;
    KeyValueStorage& operator=(const KeyValueStorage&) = delete;

    /// The value of the key; an empty value with a status other than 0 when it is absent.
    KvsType GetValue(const std::string& key) const;
    /// Throws ExceptionLogicError for an empty value, or a key or text that is not UTF-8.
    void SetValue(const std::string& key, const KvsType& value);
    bool HasKey(const std::string& key) const;
    void RemoveKey(const std::string& key);
    /// All keys, sorted.
    std::vector<std::string> GetAllKeys() const;
    /// Writes the values to the file, crash-safe; throws ExceptionPhysicalStorageError (also for
    /// values whose file would be larger than the storage reads back: the old file stays).
    void SyncToStorage();

private:
    std::shared_ptr<detail::SharedStorage> m_storage;
};

}  // namespace ara::per
