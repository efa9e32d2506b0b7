// Utilities for the engine's fuzz targets: a memory object and no error list or locks.
#pragma once

#include <cstdlib>

#include "utmemory.h"
#include "uttypes.h"

namespace vp_fuzz {

struct Utilities {
    Utilities()
    {
        if (utMemCreate(&hMem, &utilities, nullptr, 'f', 0, utMemDefaultAlloc, utMemDefaultFree, nullptr, nullptr) < 0) {
            std::abort();
        }
        utilities.hMem = hMem;
    }
    ~Utilities() { (void)utMemDestroy(hMem); }
    Utilities(const Utilities&) = delete;
    Utilities& operator=(const Utilities&) = delete;

    utMem_o* hMem = nullptr;
    utUtilities_t utilities{};
};

}  // namespace vp_fuzz
