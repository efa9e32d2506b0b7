// The process-wide slot id counter and slot length of the map matcher.
#pragma once

#include <cstdint>

/// Slot length (cm) that transfers and the slot list operations read; it stays 512 whatever
/// VPPL_SLOTLENGTH says.
constexpr int32_t PL_PROCESS_SLOT_LENGTH = 512;

/// Sets the slot id counter to 0 (PL creation).
void vpPLSlotIdsReset();
/// Increments the counter and returns the new id (the first after a reset is 1).
uint32_t vpPLSlotNextId();
/// The process-wide slot length.
int32_t vpPLSlotLength();
