// The process-wide registry of I/O wrapper pools and single wrappers by purpose number.
#pragma once

#include <vector>

#include "veskcore/positioning/IVeskIOWrapper.h"

namespace veskcore {

/// A pool: wrappers in their order of use, owned by whoever registered it.
using IOPool = std::vector<IVeskIOWrapper*>;

/// Purpose numbers in use.
constexpr Uint32 kPoolRuntimeRestore = 2;
constexpr Uint32 kPoolRuntimeSave = 3;
constexpr Uint32 kPoolDILOutput = 9;
constexpr Uint32 kWrapperDILPlayback = 18;

// No lock: pools are registered before positioning starts and removed after it has stopped.
// Nothing is owned; a register of a purpose that is taken returns false and changes nothing.
bool registerIOPool(IOPool* pool, Uint32 purpose);
IOPool* getIOPool(Uint32 purpose);
IOPool* unregisterIOPool(Uint32 purpose);
bool registerIOWrapper(IVeskIOWrapper* wrapper, Uint32 purpose);
IVeskIOWrapper* getIOWrapper(Uint32 purpose);
IVeskIOWrapper* unregisterIOWrapper(Uint32 purpose);

}  // namespace veskcore
