// Fuzz target: an engine built from a runtime image of outside bytes. A refused image leaves
// nothing built; an engine that was built saves a full image from which another engine builds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "vptest/hostcontext.h"
#include "vptest/memoryio.h"
#include "zel/pos/vp/VPSystem.h"
#include "zel/pos/vp/vpsysruntime.h"

namespace {

constexpr uint32_t kCapacity = 1 << 14;

int build(VPSystem& system, vptest::HostContext& host, const std::vector<uint8_t>& image)
{
    vptest::MemoryIO file(host.utilities(), kCapacity);
    file.setContent(image);
    return vpSysFromRuntime(&system, file.handle(), host.messageLock().handle());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size)
{
    if (size > kCapacity) {
        return 0;
    }
    static vptest::HostContext host;
    VPSystem system;
    if (vpSysCreate(&system, &host.utilities()) < 0) {
        std::abort();
    }
    const int iResult = build(system, host, std::vector<uint8_t>(pData, pData + size));
    if (iResult > 0 || host.objectLock().depth() != 0) {
        std::abort();
    }
    if (iResult < 0) {
        if (system.pl.GetSignature() != VP_SIG_NONE || system.fl.GetSignature() != VP_SIG_NONE ||
            system.dil.hObjectList != nullptr) {
            std::abort();
        }
        return 0;
    }
    vptest::MemoryIO saved(host.utilities(), kCapacity);
    if (vpSysSaveRuntime(&system, saved.handle(), VPSYS_RUNTIME_FULL, 0) != 0) {
        std::abort();
    }
    VPSystem again;
    if (vpSysCreate(&again, &host.utilities()) < 0 || build(again, host, saved.content()) != 0) {
        std::abort();
    }
    return 0;
}
