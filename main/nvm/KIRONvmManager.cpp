/*
 * Puts the default image file and the stored image behind two framework pools, one for restoring
 * and one for saving. The runtime wrapper works on top of the key-value wrapper, which does the
 * actual storing. The registry is handed the addresses of members, so the destructor has to take
 * the pools out again.
 */
#include "nvm/KIRONvmManager.h"

#include "ara/log/logging.h"

namespace {
constexpr const char* kManagerContextId = "NVMM";
constexpr const char* kManagerContextDescription = "KIRONvmManager class own context";
constexpr const char* kInitText = "NvmManager::init";
constexpr bool kWithGeneration = true;
}  // namespace

KIRONvmManager::KIRONvmManager(Persistency& persistency)
    : kiroWrapper(&persistency, utIOMemCallBacks),
      rnfWrapper(&kiroWrapper, kWithGeneration, veskcore::RNFWrapper::kDefaultHeader,
                 veskcore::RNFWrapper::kDefaultTrailer),
      logger(ara::log::CreateLogger(kManagerContextId, kManagerContextDescription))
{
}

KIRONvmManager::~KIRONvmManager()
{
    for (const auto& [purpose, pool] : {std::pair{veskcore::kPoolRuntimeRestore, &restorePool},
                                        std::pair{veskcore::kPoolRuntimeSave, &savePool}}) {
        // A pool that another owner has since registered for this purpose is left in place.
        if (veskcore::getIOPool(purpose) == pool) {
            veskcore::unregisterIOPool(purpose);
        }
    }
}

bool KIRONvmManager::init()
{
    logger.LogInfo() << kInitText;
    fileWrapper.setWrapperId(kDefaultImageWrapperId);
    fileWrapper.setFileName(kDefaultImagePath);
    kiroWrapper.setStoreName(kStoreName);
    restorePool = {&fileWrapper, &rnfWrapper};
    veskcore::registerIOPool(&restorePool, veskcore::kPoolRuntimeRestore);
    savePool = {&rnfWrapper};
    return veskcore::registerIOPool(&savePool, veskcore::kPoolRuntimeSave);
}
