// Fuzz target: a record file of outside bytes played step by step on an engine. Every step ends
// complete (0) or with a negative code and the end flag; the engine goes on calculating.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "vptest/enginedrive.h"
#include "vptest/memoryio.h"
#include "zel/pos/vp/VPSystem.h"
#include "zel/pos/vp/vpplcand.h"
#include "zel/pos/vp/vpplcycle.h"
#include "zel/pos/vp/vpsysrecord.h"

namespace {

constexpr uint32_t kCapacity = 1 << 16;
constexpr int kMaxSteps = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size)
{
    if (size > kCapacity) {
        return 0;
    }
    static vptest::EngineDrive* pPlayer = [] {
        auto* p = new vptest::EngineDrive();
        if (p->build() != 0) {
            std::abort();
        }
        return p;
    }();
    VPSystem& system = pPlayer->system();
    vptest::MemoryIO file(pPlayer->host().utilities(), kCapacity);
    file.setContent(std::vector<uint8_t>(pData, pData + size));
    const int iOpen = vpSysPlayData(&system, file.handle(), nullptr, nullptr);
    if (iOpen > 0 || (iOpen < 0 && system.hPlayFile != nullptr)) {
        std::abort();
    }
    uint8_t ui8End = 0;
    for (int i = 0; iOpen == 0 && ui8End == 0 && i < kMaxSteps; ++i) {
        uint32_t ui32Time = 0;
        int32_t i32GpsTime = 0;
        VPCandidate best;
        const int iResult = vpSysPlayStep(&system, &ui32Time, &best, &i32GpsTime, &ui8End);
        if (iResult > 0 || (iResult < 0 && ui8End == 0)) {
            std::abort();
        }
        uint32_t ui32Out = 0;
        if (iResult == 0 && CalcCurrentPosition(&system.pl, i32GpsTime, ui32Time, &ui32Out) > 0) {
            std::abort();
        }
    }
    if (vpSysClosePlayFile(&system) != 0 || pPlayer->host().objectLock().depth() != 0) {
        std::abort();
    }
    return 0;
}
