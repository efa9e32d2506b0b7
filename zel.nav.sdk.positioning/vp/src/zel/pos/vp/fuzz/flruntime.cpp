// Fuzz target: the fusion layer's runtime block read from outside bytes (first byte: swap flag,
// then the payload). A block that is taken saves into a block that is taken again and saved to the
// same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzzcontext.h"
#include "zel/pos/vp/rawmembuffer.h"
#include "zel/pos/vp/vpdiag.h"
#include "zel/pos/vp/vpfl.h"
#include "zel/pos/vp/vpflruntime.h"

namespace {

int restore(FL& fl, const utUtilities_t& utilities, const uint8_t* pData, size_t size, uint8_t ui8Swap)
{
    RawMemBuffer buffer;
    if (buffer.Assign(&utilities, pData, static_cast<uint32_t>(size)) < 0) {
        std::abort();
    }
    return vpFLRestoreRuntime(&fl, &buffer, static_cast<uint16_t>(size), ui8Swap);
}

void save(FL& fl, const utUtilities_t& utilities, RawMemBuffer* pBuffer, uint16_t* pSize)
{
    if (pBuffer->Create(&utilities, 1, 1024) < 0 || vpFLSaveRuntime(&fl, VPFL_RUNTIME_TYPE_FULL, pBuffer, pSize) != 0 ||
        *pSize != VPFL_RUNTIME_SIZE) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size)
{
    static vp_fuzz::Utilities context;
    if (size < 1 || size > 1024) {
        return 0;
    }
    VPDiag diag;
    (void)diag.Create(&context.utilities, nullptr);
    FL fl;
    if (vpFLCreate(&fl, &context.utilities, &diag, nullptr) < 0) {
        std::abort();
    }
    const int iResult = restore(fl, context.utilities, pData + 1, size - 1, pData[0] & 1u);
    if (iResult > 0) {
        std::abort();
    }
    if (iResult == 0) {
        RawMemBuffer first;
        uint16_t n = 0;
        save(fl, context.utilities, &first, &n);
        if (restore(fl, context.utilities, first.GetBlock(), n, 0) != 0) {
            std::abort();
        }
        RawMemBuffer second;
        save(fl, context.utilities, &second, &n);
        // The position records are converted on every pass; what follows them is kept exactly.
        constexpr size_t kAfterPositions = 108;
        if (std::memcmp(first.GetBlock() + kAfterPositions, second.GetBlock() + kAfterPositions,
                        n - kAfterPositions) != 0) {
            std::abort();
        }
    }
    (void)vpFLDestroy(&fl);
    (void)diag.Destroy();
    return 0;
}
