// The process-wide pools behind the position lists and lane lists of stored links.
#pragma once

namespace hybridmap {

/// Gives the free blocks of the two process-wide pools back to the system; blocks in use stay.
/// The application calls it when it is destroyed.
void releasePooledMemory();

}  // namespace hybridmap
