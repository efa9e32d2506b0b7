/*
 * Gives one key-value interface over two backends: a platform storage opened by name, or a
 * caller's in-memory table. Each constructor sets up one of them and leaves the other null, and
 * the reads and writes check the table first, then the storage. Failing reads become an empty
 * value, while failing writes let their exceptions out to the caller. Flushing reaches the storage
 * only; a table has nothing to sync.
 */
#include "persistency/Persistency.h"

#include "ara/log/logger.h"
#include "ara/per/exceptions.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace {

constexpr const char* kSeparator = "; ";
constexpr const char* kWhatSeparator = "\n\t";

std::size_t noBinaryBytes() { return 0; }

/// A table entry as the storage would hand it out.
ara::per::KvsType toKvs(const persistency_table::Value& entry)
{
    // The visitor is compiled once per alternative, so the exact type of the entry selects the
    // KvsType constructor and with it the kind. An entry left valueless makes std::visit throw
    // std::bad_variant_access, which getValue catches.
    return std::visit(
        [](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
                return ara::per::KvsType(v.data(), v.size());
            } else {
                return ara::per::KvsType(v);
            }
        },
        entry);
}

}  // namespace


const char* const Persistency::KVSGateway::kLocationNotFoundText =
    "exception: ExceptionStorageLocationNotFound calling KeyValueStorage constructor again.";
const char* const Persistency::KVSGateway::kUnusableStorageText =
    "every setting is at its default and nothing is stored in this run";
const char* const Persistency::KVSGateway::kDamagedFileText = "Storage file damaged: ";
const char* const Persistency::KVSGateway::kNewStorageText =
    "; a new storage starts in its place: every setting is at its default (or at its start value in "
    "initdata-Key_Value_Port.json when that file has one)";
const char* const Persistency::KVSGateway::kNoStorageText = "Storage not opened: ";
const char* const Persistency::KVSGateway::kNoSuchEntryText = "No such entry";
const char* const Persistency::KVSGateway::kNotSupportedTypeText = "Not supported KVS type";
const char* const Persistency::KVSGateway::kNoSuchTypeText = "No such type under ";

Persistency::KVSGateway::KVSGateway(Table& entries, ara::log::Logger& log, BinarySizeProvider binarySize)
    : table(&entries), logger(log), binarySizeProvider(std::move(binarySize))
{
}

Persistency::KVSGateway::KVSGateway(const std::string& storageName, ara::log::Logger& log)
    : logger(log), binarySizeProvider(noBinaryBytes)
{
    try {
        storage = std::make_unique<ara::per::KeyValueStorage>(storageName);
    } catch (const ara::per::ExceptionStorageLocationNotFound&) {
        logger.LogInfo() << kLocationNotFoundText;
        storage = std::make_unique<ara::per::KeyValueStorage>(storageName);
    } catch (const ara::per::ExceptionDamagedFile& damaged) {
        // The text names the file and where it was kept aside; with it gone, the storage opens anew.
        const std::string found = std::string(kDamagedFileText) + damaged.what();
        // Handlers of one try do not catch what a sibling handler throws, so this second attempt
        // has its own. If it fails too, storage stays null, one warning carries both reasons, and
        // the gateway has no backend.
        try {
            storage = std::make_unique<ara::per::KeyValueStorage>(storageName);
            logger.LogWarn() << found + kNewStorageText;
        } catch (const std::exception& again) {
            logger.LogWarn() << found + kSeparator + kNoStorageText + again.what() + kSeparator + kUnusableStorageText;
        }
    } catch (const std::exception& e) {
        logger.LogWarn() << std::string(kNoStorageText) + e.what() + kSeparator + kUnusableStorageText;
    }
}

ara::per::KvsType Persistency::KVSGateway::getValue(const std::string& key) const
{
    if (table) {
        const auto it = table->find(key);
        if (it == table->end()) {
            return {};
        }
        try {
            return toKvs(it->second);
        } catch (const std::bad_variant_access& e) {
            // An entry left without a kind by a failed assignment; the storage may know the key.
            logger.LogInfo() << kNoSuchTypeText << key << kWhatSeparator << e.what();
        }
    }
    if (!storage) {
        return {};
    }
    try {
        return storage->GetValue(key);
    } catch (const std::exception&) {
        // A storage that throws gives the same empty value as having no backend, so callers check
        // GetStatus before they use a result.
        return {};
    }
}

void Persistency::KVSGateway::setValue(const std::string& key, const ara::per::KvsType& value)
{
    if (table) {
        const auto it = table->find(key);
        if (it == table->end()) {
            throw ara::per::ExceptionLogicError(kNoSuchEntryText);  // the table is updated, never extended
        }
        using Type = ara::per::KvsType::Type;
        // Assignment replaces the variant's alternative along with its value. An entry holding the
        // 8-bit 7 that is set to a 32-bit 300 becomes a 32-bit entry, and a later
        // Persistency::get<std::uint8_t> on it returns nothing.
        switch (value.GetType()) {
        case Type::kDouble:
            it->second = value.GetDouble();
            return;
        case Type::kUInt8:
            // GetUInt serves the three narrow kinds, so the cast is what selects the variant
            // alternative of the right width.
            it->second = static_cast<std::uint8_t>(value.GetUInt());
            return;
        case Type::kUInt16:
            it->second = static_cast<std::uint16_t>(value.GetUInt());
            return;
        case Type::kUInt32:
            it->second = static_cast<std::uint32_t>(value.GetUInt());
            return;
        case Type::kUInt64:
            it->second = value.GetUInt64();
            return;
        case Type::kString:
            it->second = value.GetString();
            return;
        case Type::kBinary: {
            // The provider, not the value, decides how many bytes are taken, and an empty provider
            // counts as 0 because calling it would throw std::bad_function_call. The bytes go to a
            // local vector first, so a throwing GetBinary leaves the entry as it was.
            std::vector<std::uint8_t> bytes(binarySizeProvider ? binarySizeProvider() : 0, 0);
            value.GetBinary(bytes.data(), bytes.size());
            it->second = std::move(bytes);
            return;
        }
        case Type::kBoolean:
            it->second = value.GetBool();
            return;
        default:
            throw std::out_of_range(kNotSupportedTypeText);
        }
    }
    if (storage) {
        storage->SetValue(key, value);
    }
}

bool Persistency::KVSGateway::hasKey(const std::string& key) const
{
    if (table) {
        return table->count(key) != 0;
    }
    return storage && storage->HasKey(key);
}

void Persistency::KVSGateway::removeKey(const std::string& key)
{
    if (table) {
        // An erased table key cannot come back through setValue, which refuses keys the table
        // lacks.
        table->erase(key);
    } else if (storage) {
        storage->RemoveKey(key);
    }
}

std::vector<std::string> Persistency::KVSGateway::getAllKeys() const
{
    if (table) {
        std::vector<std::string> keys;
        keys.reserve(table->size());
        for (const auto& entry : *table) {
            keys.push_back(entry.first);
        }
        return keys;
    }
    return storage ? storage->GetAllKeys() : std::vector<std::string>{};
}

void Persistency::KVSGateway::syncToStorage()
{
    if (storage) {
        storage->SyncToStorage();
    }
}

void Persistency::KVSGateway::flush()
{
    if (!table) {
        syncToStorage();
    }
}

bool Persistency::KVSGateway::isStorageUsable() const
{
    if (!storage) {
        return false;
    }
    try {
        // The key list is thrown away; the call only probes whether the storage answers or throws.
        storage->GetAllKeys();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool Persistency::KVSGateway::isValid() const
{
    // With a table the storage must be absent or failing; without one it must answer. A table and
    // no storage gives true, neither of them gives false.
    const bool usable = isStorageUsable();
    return table ? !usable : usable;
}
