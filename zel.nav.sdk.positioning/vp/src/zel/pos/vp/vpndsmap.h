// Shared pieces of the engine's map access: unit conversion between middleware and engine
// positions, the geographic order of two nodes and the "Pos-DB-NDS: " exception line.
#pragma once

#include <cstdint>
#include <exception>

#include "zel/nav/middleware/interface/types/geo/GeoPosition.h"

namespace vpnds {

/// Middleware units (360/2^32 degree) to engine units (1e-5 degree), truncated toward zero.
inline int32_t toEngine(int32_t value)
{
    return static_cast<int32_t>(int64_t{value} * 1000000000 / 119304647111);
}

/// Engine units to middleware units, truncated toward zero.
inline int32_t toMiddleware(int32_t value)
{
    return static_cast<int32_t>(int64_t{value} * 119304647111 / 1000000000);
}

/// a comes before b: smaller longitude, or equal longitude and smaller latitude.
inline bool isWestOf(const zel::nav::middleware::interface::types::GeoPosition& a,
                     const zel::nav::middleware::interface::types::GeoPosition& b)
{
    return a.getLongitude() < b.getLongitude() ||
           (a.getLongitude() == b.getLongitude() && a.getLatitude() < b.getLatitude());
}

/// The lane count of a link's lane code: the lanes of both ways and the shared ones.
inline int laneCountOf(uint8_t code)
{
    return (code & 0xF) + (code >> 6) + ((code >> 4) & 3);
}

/// Writes "Pos-DB-NDS: ", the operation, " Caught exc.: ", the text and the suffix to standard
/// output with a line end, and flushes.
void printCaught(const char* pszOperation, const std::exception& e, const char* pszSuffix = "");

}  // namespace vpnds
