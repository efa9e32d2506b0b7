// Setting the map matcher's position from outside and the map events: the map opened or changed
// (a new database version re-seeds both pools) and the map closed.
#pragma once

#include <cstdint>

#include "zel/pos/vp/vpplfwd.h"

/// Sets the position: with `ui8Reset` the candidates, the on-road state and the L pool start
/// again from the segments around the new position; always the fusion layer's vehicle state,
/// the set-position mode, time and count. 0 or an error.
int vpPLSetPosition(PL* pPL, uint16_t ui16Flags, int32_t i32Lon, int32_t i32Lat, int32_t i32Heading, int32_t i32Mode,
                    uint8_t ui8Reset);
/// The map was opened or changed: map use on; a database version other than the stored one
/// re-seeds both pools; the change is recorded. 0 or an error.
int vpPLUpdateDatabase(PL* pPL);
/// The map was closed: both pools and the candidates emptied, the on-road state reset. 0 or an
/// error.
int vpPLReleaseDatabase(PL* pPL);
