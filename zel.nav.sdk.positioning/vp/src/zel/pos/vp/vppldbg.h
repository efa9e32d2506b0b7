// Diagnostics of the map matcher: the consistency check of a segment's slot lists and the text
// form of a map segment identifier.
#pragma once

#include <cstddef>
#include <string>

#include "zel/pos/vp/records/vpdbid.h"

struct PL;
struct PLSegment;

/// True when a slot of the segment lies outside it or overlaps its neighbour; each violation is
/// reported as 0x9022. A list failure ends the check with false.
bool SlotCheck(PL* pPL, PLSegment* pSegment);
/// SlotCheck without the overlap rules: for slot lists about to be combined, whose slots closer
/// than a slot length are what the combination merges, not a fault.
bool SlotCheckPositions(PL* pPL, PLSegment* pSegment);

/// The identifier's text into the buffer (at most size - 1 characters); returns the buffer.
char* vpPLDBIdText(const VPDBId& id, char* pszBuffer, std::size_t size);
/// The identifier's text.
std::string vpPLDBIdText(const VPDBId& id);
