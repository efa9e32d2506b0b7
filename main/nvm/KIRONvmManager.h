// Owns the runtime-image wrappers of the application and registers them as the framework's pools:
// restore from the stored image or the built-in default file, save into the storage.
#pragma once

#include "nvm/KIROIOWrapper.h"

#include "veskcore/positioning/IOPoolRegistry.h"
#include "veskcore/positioning/IOWrapper.h"
#include "veskcore/positioning/RNFWrapper.h"

namespace ara::log {
class Logger;
}

class KIRONvmManager {
public:
    static constexpr const char* kDefaultImagePath = "/etc/vp_default.rnf";
    static constexpr veskcore::Uint32 kDefaultImageWrapperId = 6;
    static constexpr const char* kStoreName = "mainStore";

    explicit KIRONvmManager(Persistency& persistency);
    /// Unregisters the pools it registered.
    ~KIRONvmManager();
    KIRONvmManager(const KIRONvmManager&) = delete;
    KIRONvmManager& operator=(const KIRONvmManager&) = delete;

    /// Loads the stored image and registers the pools; the result of the save pool's registration.
    bool init();

    veskcore::IOWrapper& defaultImage() { return fileWrapper; }
    KIROIOWrapper& storedImage() { return kiroWrapper; }
    veskcore::RNFWrapper& runtimeImage() { return rnfWrapper; }

private:
    veskcore::IOWrapper fileWrapper;
    KIROIOWrapper kiroWrapper;
    veskcore::RNFWrapper rnfWrapper;
    veskcore::IOPool restorePool;
    veskcore::IOPool savePool;
    ara::log::Logger& logger;
};
