// Fuzz target: a sensor runtime block and a DR position runtime form read from outside bytes;
// what was restored must save into a readable image of the same size.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../test/testsensor.h"
#include "fuzzcontext.h"
#include "zel/pos/vp/drposition.h"

namespace {

// A refused image is fine; one that is accepted must survive a save and a second restore with the
// same number of ring entries.
void checkSensor(vp_fuzz::Utilities& context, const uint8_t* data, size_t size)
{
    VPDiag diag;
    (void)diag.Create(&context.utilities, nullptr);
    vp_test::TestSensor sensor;
    if (sensor.Create(&context.utilities, &diag, nullptr, nullptr) < 0) {
        std::abort();
    }
    RawMemBuffer image;
    if (image.Assign(&context.utilities, data, static_cast<uint32_t>(size)) < 0) {
        std::abort();
    }
    // The top bit of the first byte selects swapping, yet the byte stays part of the image: 0x83
    // turns swapping on and is still read as data.
    image.SetSwap(size > 0 && (data[0] & 0x80) != 0);
    if (sensor.RestoreRuntime(&image) == 0) {
        RawMemBuffer saved;
        uint16_t bytes = 0;
        (void)saved.Create(&context.utilities, 1, 3);
        (void)sensor.SaveRuntime(1, &saved, &bytes, 0);
        // Taken before the second restore, which loads the same sensor again.
        const uint16_t before = sensor.GetRing().ui16Entries;
        // Reading has to begin at the first saved byte.
        saved.SetReadPosition(0);
        if (bytes != 3 || sensor.RestoreRuntime(&saved) != 0 || sensor.GetRing().ui16Entries != before) {
            std::abort();
        }
    }
    (void)sensor.Destroy();
}

void checkDRPosition(vp_fuzz::Utilities& context, const uint8_t* data, size_t size)
{
    RawMemBuffer image;
    if (image.Assign(&context.utilities, data, static_cast<uint32_t>(size)) < 0) {
        std::abort();
    }
    DRPosition_t position;
    // The same 18 goes to the save and to the second restore, so the image is read back the way it
    // was written.
    if (position.restoreRuntime(&image, 18) != 0) {
        return;
    }
    RawMemBuffer saved;
    (void)saved.Create(&context.utilities, 1, DR_POSITION_RUNTIME_SIZE);
    (void)position.saveRuntime(&saved, 18);
    // A fresh object, so that a matching valid flag must come from the saved bytes and not from
    // the first restore.
    DRPosition_t again;
    if (saved.Overflowed() || again.restoreRuntime(&saved, 18) != 0 ||
        again.position.ui8Valid != position.position.ui8Valid) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vp_fuzz::Utilities context;
    if (size > 4096) {
        return 0;
    }
    // Both checks start at the first byte of the same input and share only the utilities. An empty
    // input is passed on too.
    checkSensor(context, data, size);
    checkDRPosition(context, data, size);
    return 0;
}
