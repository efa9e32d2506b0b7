// Engine utilities for the fuzz targets: memory object and error list, and I/O objects over memory.
#pragma once

#include <stdint.h>
#include <stdlib.h>

#include "uterr.h"
#include "utio.h"
#include "utiocb.h"
#include "utmemory.h"

namespace qvut_fuzz {

inline void Check(bool bCondition)
{
    if (!bCondition) {
        abort();
    }
}

/* A memory object and an error list of 4 records with traces, without a semaphore. */
struct FuzzContext {
    utMem_o *hMem = nullptr;
    utErrList_o *hErr = nullptr;
    utUtilities_t utilities{};

    FuzzContext()
    {
        Check(utMemCreate(&hMem, &utilities, nullptr, 'f', 0, utMemDefaultAlloc, utMemDefaultFree, nullptr,
                          nullptr) == 0);
        utilities.hMem = hMem;
        Check(utErrCreate(&hErr, &utilities, 4, 1) == 0);
        utilities.hErrList = hErr;
    }
    ~FuzzContext()
    {
        Check(utErrDestroy(hErr) == 0);
        Check(utMemDestroy(hMem) >= 0);
    }
    FuzzContext(const FuzzContext &) = delete;
    FuzzContext &operator=(const FuzzContext &) = delete;
};

/* An I/O object over caller memory, opened in the given mode; `ui32Used` bytes are data already. */
struct MemoryIO {
    utIOMemApp_t app{};
    utIO_o *hIO = nullptr;

    MemoryIO(FuzzContext &ctx, unsigned char *pBase, uint32_t ui32Capacity, uint32_t ui32Used,
             uint32_t ui32DataType, uint32_t ui32Mode)
    {
        app.pBase = pBase;
        app.ui32Capacity = ui32Capacity;
        app.pEnd = pBase + ui32Used;
        Check(utIOCreate(&hIO, &ctx.utilities, &utIOMemCallBacks, 2, ui32DataType, &app) == 0);
        Check(utIOOpen(hIO, ui32Mode) == 0);
    }
    ~MemoryIO() { Check(utIODestroy(hIO) == 0); }
    MemoryIO(const MemoryIO &) = delete;
    MemoryIO &operator=(const MemoryIO &) = delete;
};

}  // namespace qvut_fuzz
