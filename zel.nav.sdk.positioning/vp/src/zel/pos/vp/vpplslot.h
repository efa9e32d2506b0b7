// The operations of a PLSlot: creation, initialisation, copies and destruction, its position and
// merged distance, its log fields and the distance order of slot lists.
#pragma once

#include <cstdint>
#include <ostream>

#include "uttypes.h"
#include "zel/pos/vp/records/vpplslotrecord.h"

/// Slot id of a probe slot of the segment evaluation.
constexpr uint32_t PL_PROBE_SLOT_ID = 1;

/// A new slot from the memory object with a new id.
int vpPLSlotCreate(utMem_o* hMem, PLSlot** ppSlot, int32_t i32Probability, int32_t i32Distance, uint32_t ui32Type);
/// Frees a slot.
int vpPLSlotDestroy(utMem_o* hMem, PLSlot* pSlot);
/// List item destroyer of slot lists.
int vpPLSlotDestroy_CB(utList_o* hList, utMem_o* hMem, void* pItem, void* pAppData);
/// id (a new one when the flag is set, else 0), type and the initial update fields.
void vpPLSlotInitIds(PLSlot* pSlot, uint32_t ui32Type, int iNewId);
/// An empty position record: a new id when the flag is 0.
void vpPLSlotPosInit(PLSlot* pSlot, int iFlag);
/// A copy of the fields from probability to gradeType (the id included); the rating fields 0.
int vpPLSlotCreateAndCopy(utMem_o* hMem, PLSlot** ppSlot, const PLSlot* pSource);
/// Position and heading from a position record.
void vpPLSlotSetPos(PLSlot* pSlot, const PLSlot* pRecord);
/// Probability-weighted mean distance of a {probability, distance} record and another; 0 when
/// both probabilities are 0.
int32_t vpPLSlotMergeDist(const PLSlot* pRecord, int32_t i32Distance, int32_t i32Probability);
/// Appends the labelled fields to a log line.
void vpPLSlotDump(const PLSlot* pSlot, std::ostream& line);
/// Ascending (and descending) order by distance, for list sorts of slot pointers.
int vpPLSlotCompareDistances_CB(const void* ppA, const void* ppB);
int vpPLSlotCompareDistancesDesc(const void* ppA, const void* ppB);
