// Fuzz target: any bytes as the storage file, then the gateway, the tuning parameters and the
// controlled reads over it. A damaged file leaves no storage; nothing may crash, and a block that
// is read back is as long as its size keys say.
#include "params/PosParams.h"
#include "persistency/Persistency.h"

#include "ara/log/logging.h"
#include "ara/per/key_value_storage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

constexpr const char* kStorage = "POS_Key_Value_Port";

/// The storage folder of this process, made once.
const std::filesystem::path& storageFolder()
{
    static const std::filesystem::path folder = [] {
        std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("pos-storage-fuzz-" + std::to_string(static_cast<long>(::getpid())));
        std::filesystem::create_directories(path);
        ::setenv(ara::per::kStorageFolderVariable, path.c_str(), 1);
        ara::log::InitLogging("FUZZ", "storage file fuzzing", ara::log::LogLevel::kOff, ara::log::LogMode::kConsole, "");
        return path;
    }();
    return folder;
}

void checkBlock(const Persistency& persistency, const std::string& key)
{
    const auto block = persistency.controlledReadBinaryData(key);
    if (block && persistency.get<std::uint64_t>(key + Persistency::kBeforeSuffix) != block->size()) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path file = storageFolder() / (std::string(kStorage) + ".json");
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(storageFolder(), ignored)) {
        std::filesystem::remove(entry.path(), ignored);  // damaged files are kept aside
    }
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Persistency persistency(kStorage, ara::log::CreateLogger("DBAC", "Persistency access"));
    const PosParams params(persistency);
    if (params.persistency != &persistency) {
        std::abort();
    }
    checkBlock(persistency, "rnfPayload");
    checkBlock(persistency, "lastCoordinates");
    persistency.get<std::string>("gocOptimizationAlgorithm");
    persistency.get<double>("gocSigmaBoundaryForOutliers");
    return 0;
}
