// Fuzz target: a recorded GPS frame of any kind read into the GPS object. Whatever was read, once
// written and read back it must come back unchanged through a further write and read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzzcontext.h"
#include "zel/pos/vp/vpgps.h"

namespace {

struct Objects {
    Objects()
    {
        (void)diag.Create(&context.utilities, nullptr);
        for (VPGPS* gps : {&first, &second, &third}) {
            if (gps->Create(&context.utilities, &diag, nullptr, nullptr) < 0 ||
                gps->SetStringParam("VPBUFFERSIZE", "3500") < 0) {
                std::abort();
            }
        }
    }
    vp_fuzz::Utilities context;
    VPDiag diag;
    VPGPS first;
    VPGPS second;
    VPGPS third;
};

// Every frame of the closed window of `from` read into `to` (current version); `to`'s window
// is closed then.
void copyWindow(vp_fuzz::Utilities& context, VPGPS& from, VPGPS& to)
{
    const uint16_t ui16Version = 257;
    int more = 0;
    do {
        uint16_t bytes = 0;
        uint8_t* frame = nullptr;
        more = from.WriteVeskToBuffer(context.hMem, &bytes, &frame, ui16Version);
        if (more < 0 || to.ReadVeskFromBuffer(frame, bytes, 0, &ui16Version) != 0) {
            std::abort();
        }
        (void)utMemFree(context.hMem, frame);
    } while (more > 0);
    (void)to.CreateVesk(0);
}

std::vector<std::vector<uint8_t>> records(VPGPS& gps)
{
    std::vector<std::vector<uint8_t>> out;
    for (;;) {
        GPSMsg_t* record = nullptr;
        if (gps.vpBufferVeskGetNext(&record, 1) < 0) {
            std::abort();
        }
        if (record == nullptr) {
            return out;
        }
        const auto* p = reinterpret_cast<const uint8_t*>(record);
        out.emplace_back(p, p + vpGPSRecordLength(record->ui8Tag));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > VP_FRAME_MAX_BYTES + 1) {
        return 0;
    }
    static Objects objects;
    for (VPGPS* gps : {&objects.first, &objects.second, &objects.third}) {
        (void)gps->ClearBuffer();
    }
    const uint8_t ui8Swap = data[0] & 1;
    const uint16_t ui16Version = (data[0] & 2) != 0 ? VP_GPS_TOW_SECONDS_VERSION : 257;
    (void)objects.first.ReadVeskFromBuffer(data + 1, static_cast<uint16_t>(size - 1), ui8Swap, &ui16Version);
    (void)objects.first.CreateVesk(0);
    copyWindow(objects.context, objects.first, objects.second);
    copyWindow(objects.context, objects.second, objects.third);
    if (records(objects.second) != records(objects.third)) {
        std::abort();
    }
    return 0;
}
