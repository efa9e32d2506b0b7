#include "persistency/Persistency.h"

#include "ara/log/logger.h"
#include "ara/per/exceptions.h"

#include <exception>



const char* const Persistency::KVSGateway::kLocationNotFoundText =
    "exception: ExceptionStorageLocationNotFound calling KeyValueStorage constructor again.";
const char* const Persistency::KVSGateway::kUnusableStorageText =
    "##### Warning: KeyValueStorage constructor threw an exception - file syntax could be incorrect."
    "initdata-Key_Value_Port.json file should be fixed, default values set in app logic will be used. #####";

Persistency::KVSGateway::KVSGateway(const std::string& storageName, ara::log::Logger& log) : logger(log)
{
    try {
        storage = std::make_unique<ara::per::KeyValueStorage>(storageName);
    } catch (const ara::per::ExceptionStorageLocationNotFound&) {
        logger.LogInfo() << kLocationNotFoundText;
        storage = std::make_unique<ara::per::KeyValueStorage>(storageName);
    } catch (const std::exception& e) {
        logger.LogInfo() << e.what();
        logger.LogInfo() << kUnusableStorageText;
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


