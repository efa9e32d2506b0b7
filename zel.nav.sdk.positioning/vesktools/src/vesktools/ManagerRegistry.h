// The process-wide registry of positioning managers by positioning mode.
#pragma once

#include "veskcore/positioning/VeskTypes.h"

namespace vesktools {

class PositioningManager;

/// False for a null manager, a mode already present or a lock that cannot be taken.
bool registerManager(PositioningManager* pManager, veskcore::Sint32 mode);
/// Null when none is registered for the mode.
PositioningManager* findManager(veskcore::Sint32 mode);
/// Removes and returns the manager of the mode; null when none.
PositioningManager* unregisterManager(veskcore::Sint32 mode);

}  // namespace vesktools
