#include "persistency/Persistency.h"

#include "ara/log/logger.h"
#include "ara/per/exceptions.h"

#include <exception>
#include <string>

namespace {
constexpr const char* kSeparator = "; ";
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

Persistency::KVSGateway::KVSGateway(const std::string& storageName, ara::log::Logger& log) : logger(log)
{
    try {
        storage = std::make_unique<ara::per::KeyValueStorage>(storageName);
    } catch (const ara::per::ExceptionStorageLocationNotFound&) {
        logger.LogInfo() << kLocationNotFoundText;
        storage = std::make_unique<ara::per::KeyValueStorage>(storageName);
    } catch (const ara::per::ExceptionDamagedFile& damaged) {
        // The text names the file and where it was kept aside; with it gone, the storage opens anew.
        const std::string found = std::string(kDamagedFileText) + damaged.what();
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
    if (!storage) {
        return {};
    }
    try {
        return storage->GetValue(key);
    } catch (const std::exception&) {
        return {};
    }
}

void Persistency::KVSGateway::setValue(const std::string& key, const ara::per::KvsType& value)
{
    if (storage) {
        storage->SetValue(key, value);
    }
}

bool Persistency::KVSGateway::hasKey(const std::string& key) const { return storage && storage->HasKey(key); }

void Persistency::KVSGateway::removeKey(const std::string& key)
{
    if (storage) {
        storage->RemoveKey(key);
    }
}

std::vector<std::string> Persistency::KVSGateway::getAllKeys() const { return storage ? storage->GetAllKeys() : std::vector<std::string>{}; }

void Persistency::KVSGateway::syncToStorage()
{
    if (storage) {
        storage->SyncToStorage();
    }
}

void Persistency::KVSGateway::flush() { syncToStorage(); }

bool Persistency::KVSGateway::isStorageUsable() const
{
    if (!storage) {
        return false;
    }
    try {
        storage->GetAllKeys();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}


