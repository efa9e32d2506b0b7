// PLSlot: a piece of probability at a place of a PL segment in one driving direction; its
// creation, initialisation and destruction.
#pragma once

#include <cstdint>
#include <ostream>

#include "uttypes.h"

/// Kinds of slot.
enum SlotType : uint32_t {
    SLOT_INVALID = 0,
    SLOT_TEMP = 1,
    SLOT_SLOT = 2,
    SLOT_SLOTTMP = 3,
    SLOT_SLOTZEL = 4,
    SLOT_XFERFOR = 5,
    SLOT_XFER_P1 = 6,
    SLOT_XFER_P2 = 7,
};

/// Slot id of a probe slot of the segment evaluation.
constexpr uint32_t PL_PROBE_SLOT_ID = 1;

struct PLSlot {
    int32_t probability = 0;
    int32_t position[2] = {-1000000, -1000000};  ///< {lon, lat} of a position record
    int32_t posHeading = -1000000;
    int32_t distance = 0;  ///< cm from the left node: span start (direction 0) or end (direction 1)
    uint32_t slotId = 0;
    uint32_t slotType = SLOT_INVALID;
    uint32_t timeStamp = 0;
    uint32_t transferCount = 0;
    int32_t probability3D = 1024;
    int32_t flHeightStart = -1000000;
    int32_t flHeight = -1000000;
    int32_t mapRelativeHeight = -1000000;
    int32_t mapHeading = -1000000;
    int32_t flHeading = -1000000;
    uint8_t gradeType = 0;
    int32_t curveMetric = 0;
    float lastHdgProb = 0.0f;
    float lastPosProb = 0.0f;
    float lastCMProb = 0.0f;
    float probDeduct = 0.0f;
    float probPercentOfLastMax = 0.0f;
};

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
