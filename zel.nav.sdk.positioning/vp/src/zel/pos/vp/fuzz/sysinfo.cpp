// Fuzz target: the gyro processor's SYSINFO block as a runtime image hands it over (first byte:
// swap flag, then the payload). A payload of version 2 read whole in host order is written back to
// the same bytes (the generation, ignored when read, aside).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzzcontext.h"
#include "zel/pos/vp/rawmembuffer.h"
#include "zel/pos/vp/vpangvelproc.h"

namespace {

constexpr uint16_t kFileVersion = 3;
constexpr uint32_t kGenerationOffset = 4;
constexpr uint32_t kGenerationSize = 2;

void checkRoundTrip(ZEL::CGyroProcessor& processor, const vp_fuzz::Utilities& context, const uint8_t* pPayload)
{
    uint32_t ui32Version = 0;
    std::memcpy(&ui32Version, pPayload, sizeof ui32Version);
    if (ui32Version != ZEL::SYSINFO_PAYLOAD_VERSION) {
        return;
    }
    processor.current = processor.loaded;
    processor.current.ui8Valid = 1;
    RawMemBuffer out;
    if (out.Create(&context.utilities, 1, 1024) < 0) {
        std::abort();
    }
    uint16_t ui16Length = 0;
    if (processor.writeSysInfo(1024, &out, &ui16Length, kFileVersion, 0) < 0 ||
        ui16Length != ZEL::SYSINFO_PAYLOAD_SIZE) {
        std::abort();
    }
    const uint8_t* pWritten = out.GetBlock();
    if (std::memcmp(pWritten, pPayload, kGenerationOffset) != 0 ||
        std::memcmp(pWritten + kGenerationOffset + kGenerationSize, pPayload + kGenerationOffset + kGenerationSize,
                    ZEL::SYSINFO_PAYLOAD_SIZE - kGenerationOffset - kGenerationSize) != 0) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size)
{
    if (size < 1 || size > 4096) {
        return 0;
    }
    static vp_fuzz::Utilities context;
    const uint8_t ui8Swap = pData[0] & 1;
    const uint16_t ui16Length = static_cast<uint16_t>(size - 1);
    RawMemBuffer buffer;
    if (buffer.Assign(&context.utilities, pData + 1, ui16Length) < 0) {
        return 0;
    }
    ZEL::CGyroProcessor processor;
    const ZEL::VehicleSysInfo before = processor.loaded;
    const int iResult = processor.readSysInfo(ui8Swap, &buffer, ui16Length, kFileVersion);
    if (iResult < 0) {
        if (std::memcmp(&before, &processor.loaded, offsetof(ZEL::VehicleSysInfo, ui8Valid)) != 0) {
            std::abort();  // a refused block leaves the loaded record as it was
        }
        return 0;
    }
    if (buffer.GetReadPosition() > ui16Length) {
        std::abort();
    }
    if (ui8Swap == 0 && ui16Length >= ZEL::SYSINFO_PAYLOAD_SIZE) {
        checkRoundTrip(processor, context, pData + 1);
    }
    return 0;
}
