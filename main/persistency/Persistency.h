// The application's only access to persistent storage: typed reads and writes over the
// platform's key-value storage that log every access, the write permission that state management
// switches off before shutdown, and byte blocks stored between two size keys so that a torn write
// is never read back.
#pragma once

#include "persistency/KvsTable.h"

#include "ara/per/key_value_storage.h"
#include "ara/per/kvs_type.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ara::log {
class Logger;
}

class Persistency {
public:
    using Table = persistency_table::Table;
    using BinarySizeProvider = persistency_table::BinarySizeProvider;

    /// The storage, opened by name, or an in-memory table that someone else keeps alive; without
    /// either every read finds nothing and writes change nothing.
    class KVSGateway {
    public:
        /// A missing location is tried once more; a damaged file, which the storage keeps aside, is
        /// followed by a new storage; any other failure leaves no storage. One warning each.
        KVSGateway(const std::string& storageName, ara::log::Logger& logger);
        /// Over the table, opening no storage; binary values are taken in with `binarySize` bytes.
        KVSGateway(Table& table, ara::log::Logger& logger, BinarySizeProvider binarySize);

        /// The stored value, or an empty one; never throws.
        ara::per::KvsType getValue(const std::string& key) const;
        /// Over a table the key must be there already ("No such entry", a logic error); the entry
        /// takes the kind of the value ("Not supported KVS type", out of range, for an empty one).
        void setValue(const std::string& key, const ara::per::KvsType& value);
        bool hasKey(const std::string& key) const;
        void removeKey(const std::string& key);
        std::vector<std::string> getAllKeys() const;
        void syncToStorage();
        void flush();

        /// A storage or a table takes the writes.
        bool hasBackend() const { return storage != nullptr || table != nullptr; }
        /// A storage exists and answers for its keys.
        bool isStorageUsable() const;
        /// Exactly one of a usable storage and a table.
        bool isValid() const;

        static const char* const kLocationNotFoundText;
        /// The warning of a storage that could not be opened ends with this.
        static const char* const kUnusableStorageText;
        /// The warning of a damaged storage file: this, the file and where it was kept aside, then
        /// kNewStorageText (or kNoStorageText and the reason when no storage opens in its place).
        static const char* const kDamagedFileText;
        static const char* const kNewStorageText;
        static const char* const kNoStorageText;

        static const char* const kNoSuchEntryText;
        static const char* const kNotSupportedTypeText;
        static const char* const kNoSuchTypeText;

    private:
        std::unique_ptr<ara::per::KeyValueStorage> storage;
        Table* table = nullptr;
        ara::log::Logger& logger;
        BinarySizeProvider binarySizeProvider;
    };

    using Bytes = std::vector<std::uint8_t>;
    /// Learns the key and the result of every controlled save that was allowed to start.
    using SaveCallback = std::function<void(const std::string& key, bool saved)>;

    /// The largest block a controlled read takes: a larger size key is refused, not allocated.
    static constexpr std::uint64_t kMaxBlockSize = 64u * 1024u * 1024u;

    Persistency(const std::string& storageName, ara::log::Logger& logger);
    /// Over an in-memory table (the backend of tests): only the keys it holds can be written.
    Persistency(Table& table, ara::log::Logger& logger, BinarySizeProvider binarySize);
    Persistency(const Persistency&) = delete;
    Persistency& operator=(const Persistency&) = delete;

    /// For bool, uint8, uint16, uint32, uint64, double and text: the value when the key holds
    /// one of exactly that kind, else nothing (logged either way).
    template <typename T>
    std::optional<T> get(const std::string& key) const;
    /// For the kinds of get and byte vectors: false when storing is forbidden, the storage is
    /// missing or refuses the write; a write that is taken is synced at once.
    template <typename T>
    bool set(const std::string& key, const T& value);
    bool remove(const std::string& key);

    /// Waits for a running controlled save before it changes the permission.
    void setStoringAllowed(bool allowed);
    bool isStoringAllowed() const { return storingAllowed.load(); }
    /// An empty function clears the callback.
    void setSaveCallback(SaveCallback callback);
    std::vector<std::string> getAllKeys() const { return gateway.getAllKeys(); }

    /// Writes key + "beforeRW", the block, key + "afterRW" under the write permission and syncs
    /// the three at once; on a failure the three keep their previous values. Then calls the save
    /// callback outside every lock.
    bool controlledSaveBinaryData(const Bytes& data, const std::string& key);
    /// The block when both size keys are present and equal and the block holds that many bytes.
    std::optional<Bytes> controlledReadBinaryData(const std::string& key) const;

    KVSGateway& getGateway() { return gateway; }

    static const char* const kBeforeSuffix;
    static const char* const kAfterSuffix;

private:
    enum class Sync { now, later };
    bool write(const std::string& key, const ara::per::KvsType& value, Sync sync);
    /// Runs a store; false, logged as an error, when the storage refuses it.
    bool storeGuarded(const std::function<void()>& store);
    bool saveUnderPermission(const Bytes& data, const std::string& key);

    ara::log::Logger& logger;
    KVSGateway gateway;
    std::atomic<bool> storingAllowed{true};
    SaveCallback saveCallback;
    mutable std::mutex callbackMutex;
    /// Held by a controlled save for its three writes and by every change of the permission.
    std::mutex permissionMutex;
};
