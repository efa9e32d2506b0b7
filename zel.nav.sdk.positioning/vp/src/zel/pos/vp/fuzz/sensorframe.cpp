// Fuzz target: a recorded sensor frame read into a sensor object; what was read must come back
// unchanged through a written frame.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "../test/testsensor.h"
#include "fuzzcontext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > VP_FRAME_MAX_BYTES + 1) {
        return 0;
    }
    // Only the utilities outlive a run. The diag and both sensors are created anew for each input,
    // so no earlier frame can affect the result.
    static vp_fuzz::Utilities context;
    const uint8_t ui8Swap = data[0] & 1;
    VPDiag diag;
    (void)diag.Create(&context.utilities, nullptr);
    vp_test::TestSensor first;
    vp_test::TestSensor second;
    if (first.Create(&context.utilities, &diag, nullptr, nullptr) < 0 ||
        second.Create(&context.utilities, &diag, nullptr, nullptr) < 0) {
        std::abort();
    }
    (void)first.SetStringParam("VPBUFFERSIZE", "5000");
    (void)second.SetStringParam("VPBUFFERSIZE", "5000");
    (void)first.ReadVeskFromBuffer(data + 1, static_cast<uint16_t>(size - 1), ui8Swap, nullptr);
    (void)first.CreateVesk(0);
    int more = 0;
    do {
        uint16_t bytes = 0;
        uint8_t* frame = nullptr;
        more = first.WriteVeskToBuffer(context.hMem, &bytes, &frame, 0);
        // The sign of the write result is tested first, so a failed write aborts before its frame
        // is handed to the second sensor. Each frame is freed after it has been read.
        if (more < 0 || second.ReadVeskFromBuffer(frame, bytes, 0, nullptr) != 0) {
            std::abort();
        }
        (void)utMemFree(context.hMem, frame);
    } while (more > 0);
    (void)second.CreateVesk(0);
    // Both sensors are consumed only after the transfer is complete, so the comparison covers the
    // values of all frames together.
    const std::vector<int32_t> original = first.Consume();
    if (original != second.Consume()) {
        std::abort();
    }
    (void)first.Destroy();
    (void)second.Destroy();
    return 0;
}
