// Fuzz target: the blocks of a record file (byte-order byte, then header and payload pairs) played
// through the object list: directory blocks map names, frame blocks reach their objects.
#include <cstdint>
#include <cstdlib>

#include "../test/testsensor.h"
#include "fuzzcontext.h"
#include "zel/pos/vp/vpdil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vp_fuzz::Utilities context;
    if (size < 1) {
        return 0;
    }
    VPDiag diag;
    (void)diag.Create(&context.utilities, nullptr);
    VPDIL dil(nullptr);
    if (vpDILCreate(&dil, &context.utilities, &diag, "VP DIL") < 0) {
        std::abort();
    }
    for (const char* name : {"QV AngVel", "QV SP", "Trimble GPS"}) {
        auto* sensor = new vp_test::TestSensor(&dil);
        (void)sensor->Create(&context.utilities, &diag, name, nullptr);
        (void)vpDILRegister(&dil, sensor);
    }
    const uint8_t ui8Swap = data[0] != 0 ? 1 : 0;
    const VPVersionInfo_t version{1, 0};
    size_t pos = 1;
    while (pos + VP_HEADER_SIZE <= size) {
        VPHeader header{};
        (void)vpMemReadHeader(data + pos, &header, ui8Swap);
        pos += VP_HEADER_SIZE;
        if (header.ui16Length > size - pos) {
            break;  // a block that reaches past the file is damage: stop
        }
        const uint8_t* payload = data + pos;
        if (header.ui8Type == VP_BLOCK_DIL_DIRECTORY) {
            (void)vpDILReadDirectory(&dil, payload, header.ui16Length, ui8Swap);
        } else if (header.ui8Type == VP_BLOCK_SENSOR_FRAME) {
            (void)vpDILReadVeskFromFile(&dil, payload, header.ui16Length, header.ui8Id, ui8Swap, &version);
        } else if (header.ui8Type == VP_BLOCK_END_OF_RECORD) {
            (void)vpDILCreateVesk(&dil, 0);
        }
        pos += header.ui16Length;
    }
    (void)vpDILCreateVesk(&dil, 0);
    (void)dil.DestroyAll();
    return 0;
}
