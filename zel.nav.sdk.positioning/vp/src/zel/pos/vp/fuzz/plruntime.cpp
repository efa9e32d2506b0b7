// Fuzz target: the map matcher's runtime block read from outside bytes into a map matcher without
// a map (first byte: bit 0 the swap flag, bit 1 the legacy file version 6). A block that is taken
// saves into a block that is taken again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzzcontext.h"
#include "zel/pos/vp/rawmembuffer.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplruntime.h"

namespace {

int restore(PL& pl, const utUtilities_t& utilities, const uint8_t* pData, size_t size, uint8_t ui8Flags)
{
    RawMemBuffer buffer;
    if (buffer.Assign(&utilities, pData, static_cast<uint32_t>(size)) < 0) {
        std::abort();
    }
    buffer.SetSwap(ui8Flags & 1u);
    const VPVersionInfo_t version{static_cast<uint16_t>((ui8Flags & 2u) != 0 ? 6 : 0x0101), 0};
    return vpPLRestoreRuntime(&pl, &buffer, static_cast<uint16_t>(size), ui8Flags & 1u, &version);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size)
{
    static vp_fuzz::Utilities context;
    if (size < 1 || size > 2048) {
        return 0;
    }
    PL pl(nullptr);
    if (vpPLCreate(&pl, &context.utilities, nullptr, VP_PL_SECTION_NAME) < 0) {
        std::abort();
    }
    const int iResult = restore(pl, context.utilities, pData + 1, size - 1, pData[0]);
    if (iResult > 0) {
        std::abort();
    }
    if (iResult == 0) {
        RawMemBuffer saved;
        uint16_t n = 0;
        if (saved.Create(&context.utilities, 1, 2048) < 0 || vpPLSaveRunTime(&pl, 1, 2048, &saved, &n) != 0 ||
            restore(pl, context.utilities, saved.GetBlock(), n, 0) != 0) {
            std::abort();
        }
    }
    (void)vpPLDestroy(&pl);
    return 0;
}
