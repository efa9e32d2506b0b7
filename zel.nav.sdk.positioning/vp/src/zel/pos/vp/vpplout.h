// The PL's position-candidate list: the empty entry, the candidate order, the initialisation and
// refill of the list, and the evaluator hooks of the cycle.
#pragma once

#include <cstdint>

#include "zel/pos/vp/records/vpploutcandidate.h"
#include "zel/pos/vp/vpplfwd.h"
#include "zel/pos/vp/vpplslot.h"

struct SlotUpdateCtx;

/// Test hook: told of every evaluator call of the cycle's step 3, in call order.
class IPLEvaluatorCallObserver {
public:
    virtual ~IPLEvaluatorCallObserver() = default;
    virtual void onEvaluatorCall(const char* pszOperation, uint32_t ui32Value) = 0;
};

/// Entries of the candidate list; the list always holds exactly this many.
constexpr int PL_CANDIDATE_COUNT = 30;

/// The empty entry (segment length untouched).
void vpPLOutCandidateInit(PLOutCandidate* pCandidate);

/// The candidate order: > 0 when a goes before b (higher probability; on a tie, the higher
/// probability of the candidates' segments).
int vpPLCandidateCompare(const void* pA, const void* pB);
/// Resets the 30 entries with the FL values of the record; entries without probability take the
/// DR position when it is valid.
int vpPOCandListInit(PL* pPL, const PLFLData* pData);
/// Fills an entry from a slot of the pool and the context that rated it.
void vpPLOutCandidateFill(PLOutCandidate* pCandidate, const PLSlot* pSlot, const SlotUpdateCtx* pCtx);
/// Refills the 30th entry from the slot and reinserts it in order when the slot beats it;
/// `lastCandProb` follows the new 30th entry.
int vpPLCandidateOfferSlot(PL* pPL, const PLSlot* pSlot, const SlotUpdateCtx* pCtx);

/// The window hook: the map-error window evaluator on a non-empty list.
int vpPLWindowHook(PL* pPL);
/// The evaluator hook: clears the evaluator-exchange flag; with a fusion layer and a non-empty list
/// the map-error state evaluator and, while the pressure processor is available, the slope and
/// the elevated-road evaluators.
int vpPLEvaluatorHook(PL* pPL);
/// Installs the observer of the evaluator calls (null: none).
void vpPLSetEvaluatorCallObserver(IPLEvaluatorCallObserver* pObserver);
/// Tells the installed observer of one call.
void vpPLNotifyEvaluatorCall(const char* pszOperation, uint32_t ui32Value);
