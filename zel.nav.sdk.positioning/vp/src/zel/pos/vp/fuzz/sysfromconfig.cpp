// Fuzz target: a system file built into a fresh system. A build either succeeds with every
// always-present sensor object listed, or fails leaving nothing built and no memory held, after
// which the same system still builds from a good file.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzzcontext.h"
#include "utmemory.h"
#include "vptest/memoryio.h"
#include "zel/pos/vp/VPSystem.h"
#include "zel/pos/vp/vpsysbuild.h"

namespace {

const char kGoodFile[] =
    "[VP System]\nGPS = Trimble GPS\n[VP SYS]\n[VP PL]\n[VP FL]\n[VP DIL]\n[Trimble GPS]\nVPBUFFERSIZE = 10\n";

// Number of blocks the memory handle has outstanding. The target compares these counts at matching
// moments to find memory that a build kept.
uint32_t blocksInUse(utMem_o* hMem)
{
    utMemStats_t stats{};
    if (utMemGetStats(hMem, &stats) < 0) {
        std::abort();
    }
    return stats.ui32BlocksInUse;
}

int build(VPSystem& system, vptest::MemoryIO& io, const uint8_t* data, size_t size)
{
    io.setContent(std::vector<uint8_t>(data, data + size));
    return system.SysFromConfig(io.handle(), nullptr);
}

// After a failed build the system itself must still carry its signature, since it is built again,
// while its pl, fl and dil parts must be back to none.
bool nothingBuilt(const VPSystem& system)
{
    return system.GetSignature() == VP_SIG_SYSTEM && system.pl.GetSignature() == VP_SIG_NONE &&
           system.fl.GetSignature() == VP_SIG_NONE && system.dil.GetSignature() == VP_SIG_NONE &&
           system.dil.hObjectList == nullptr;
}

bool holdsDefaults(VPSystem& system)
{
    for (int i = 0; i < VP_SYS_DEFAULT_OBJECT_COUNT; ++i) {
        VPObject* pObject = nullptr;
        if (vpSysGetObjectByName(&system, VP_SYS_DEFAULT_OBJECT_NAMES[i], &pObject) < 0 || pObject == nullptr) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vp_fuzz::Utilities context;
    static vptest::MemoryIO io(context.utilities, 1 << 16);
    // Keeps the input strictly below the 65536 bytes the MemoryIO was created with.
    if (size >= (1 << 16)) {
        return 0;
    }
    const uint32_t ui32Before = blocksInUse(context.hMem);
    {
        auto system = std::make_unique<VPSystem>();
        if (vpSysCreate(system.get(), &context.utilities) < 0) {
            std::abort();
        }
        // Second baseline, taken after vpSysCreate: a failed build must return to this count,
        // whereas the count from before the system existed applies only once it is destroyed.
        const uint32_t ui32Created = blocksInUse(context.hMem);
        if (build(*system, io, data, size) >= 0) {
            if (!holdsDefaults(*system)) {
                std::abort();
            }
        } else {
            if (!nothingBuilt(*system) || blocksInUse(context.hMem) != ui32Created) {
                std::abort();
            }
            const auto* good = reinterpret_cast<const uint8_t*>(kGoodFile);
            // The same system is used on purpose, to show that the failed build left nothing in
            // the way. The size minus one drops the string's terminating zero.
            if (build(*system, io, good, sizeof kGoodFile - 1) < 0 || !holdsDefaults(*system)) {
                std::abort();
            }
        }
    }
    // Checked after the inner scope has closed, so the system's destructor has already run and
    // must have given back everything the builds allocated.
    if (blocksInUse(context.hMem) != ui32Before) {
        std::abort();
    }
    return 0;
}
