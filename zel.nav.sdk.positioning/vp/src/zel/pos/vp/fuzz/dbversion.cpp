// Fuzz target: the database version record read from a runtime image; a record that was read
// whole is written back to the same five bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzzcontext.h"
#include "zel/pos/vp/rawmembuffer.h"
#include "zel/pos/vp/vppldatabase_nds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vp_fuzz::Utilities context;
    if (size == 0 || size > 4096) {
        return 0;
    }
    RawMemBuffer in;
    if (in.Create(&context.utilities, 1, static_cast<uint32_t>(size)) < 0) {
        std::abort();
    }
    in.PutBytes(data, static_cast<uint32_t>(size));
    VPDBVersion version{};
    (void)vpPLDBVersionRead(&version, &in);
    if (!in.ReadFailed()) {
        (void)vpPLDBVersionIsValid(&version);
        RawMemBuffer out;
        if (out.Create(&context.utilities, 1, VPDB_VERSION_SIZE) < 0) {
            std::abort();
        }
        (void)vpPLDBVersionWrite(&version, &out);
        if (out.Overflowed() || std::memcmp(out.GetBlock(), data, VPDB_VERSION_SIZE) != 0) {
            std::abort();
        }
        (void)out.Free();
    }
    (void)in.Free();
    return 0;
}
