// PLXfer: one transfer of a node's transfer list: the link it leads to, the turn into it, the
// entry factor and the pending slot of probability waiting at the node; the record operations.
#pragma once

#include <cstdint>

#include "uttypes.h"
#include "zel/nav/middleware/interface/types/routing/GlobalLinkId.h"
#include "zel/pos/vp/vpplfwd.h"
#include "zel/pos/vp/vpplslot.h"

struct PLXfer {
    zel::nav::middleware::interface::types::routing::GlobalLinkId ownerId;
    zel::nav::middleware::interface::types::routing::GlobalLinkId targetId;
    PLSlot pending;                 ///< distance from the node in the driving sense, negative before it
    int32_t entryFactor = 0;        ///< 1024, or the one-way entry factor against the allowed direction
    int32_t advanceFactor = 1024;
    int32_t turnAngle = 0;          ///< signed, millidegrees
    int32_t angleRecord[3] = {};    ///< {averaged target heading, 0, crossing length}
    int32_t poolIndex = 0;          ///< cached index of the target in the L pool, 0 = not looked up
    int32_t turnTenth = 0;
    uint8_t backFlow = 0;
    uint8_t probFlow = 0;
    uint16_t spare = 0;
    PLSlot positionRecords[2];
    int32_t skipCount = 0;
};

/// The initial state of a record.
void vpplXferClear(PLXfer* pXfer);
/// Fills a record for a transfer of the owner into the target.
int XferInit(PLXfer* pXfer, const PLSegment* pOwner,
             const zel::nav::middleware::interface::types::routing::GlobalLinkId& targetId, int32_t i32EntryFactor,
             int32_t i32TurnAngle, const int32_t* pAngleRecord);
/// Pending probability × factor ÷ 1024.
void vpPLXferScale(PLXfer* pXfer, int32_t i32Factor);
/// Moves the pending slot by the shift (an empty one goes to distance 0).
void vpPLXferShift(PLXfer* pXfer, int32_t i32Shift);
/// Merges {distance, probability} into the pending slot: mean distance, larger probability.
void vpPLXferMergeSlot(PLXfer* pXfer, int32_t i32Distance, int32_t i32Probability);
/// Adds the amount to the pending probability of every transfer of the list.
int vpPLXferListAddProb(utErrList_o* hErr, utList_o* hXfers, int32_t i32Amount);
/// A new slot from the pending slot: new id, type SLOTTMP, initial update fields.
int vpPLSlotCreateByXfer(utMem_o* hMem, PLSlot** ppSlot, const PLXfer* pXfer);
/// Transfer n (1-based) of a list, or null.
PLXfer* vpPLXferAt(utList_o* hXfers, int32_t n);
