// The map matcher's runtime block: the save, the parse of a block into a staging record, and the
// apply that rebuilds the candidates in the segment pool when the map is the one of the image.
#include "zel/pos/vp/vpplruntime.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstring>
#include <memory>
#include <vector>

#include "utlist.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/rawmembuffer.h"
#include "zel/pos/vp/sysutils/utsemguard.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vpplcand.h"
#include "zel/pos/vp/vpplcycle.h"
#include "zel/pos/vp/vppldatabase_nds.h"
#include "zel/pos/vp/vppldbg.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplonroadstatus.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpplpool.h"
#include "zel/pos/vp/vpplsegment.h"
#include "zel/pos/vp/vpplsegx.h"
#include "zel/pos/vp/vpplslot.h"
#include "zel/pos/vp/vpsignatures.h"

namespace {

// Saves the map matcher's state as a byte block and rebuilds it from one. Saving writes, under the
// object lock, the version byte, scalar state, curvature pairs, a fixed number of candidate
// records and a trailer. Restoring picks a routine by file version, parses the whole block into a
// PLImage, and only then changes the PL, so a block that ends early leaves it as it was.
// Candidates go back into the segment pool only when the stored map version equals the current
// one; otherwise the list is reset. Writer and parser must keep the same field order.
const char* const kTxtSaveExit = "vpPLSaveRunTime ErrorExit";
const char* const kTxtRestoreExit = "vpPLRestoreRuntime ErrorExit";
const char* const kTxtTypeInvalid = "RuntimeType Invalid";
const char* const kTxtTooLong = "PLRuntime not allocated adequate runtime length";
const char* const kTxtPLRuntimeVersion = "PLRuntime: cannot read this PLRuntime Version";
const char* const kTxtMismatch = "Dbase versions mismatch";
const char* const kTxtShortPLRuntime = "PLRuntime block shorter than its content";
const char* const kTxtNoRestore = "No PL restore routine for this file version";
const char* const kTxtRestoreLock = "utSemObjectLock Failed - PL object";
const char* const kTxtRestoreUnlock = "utSemObjectUnlock Failed - PL object";
const char* const kTxtSaveLock = "utSemObjectLock Failed";
const char* const kTxtSaveUnlock = "utSemObjectUnlock Failed";

// The same bit pattern as a probability of -1, which is how parse recognises the end of the
// candidate list.
constexpr uint32_t kNoCandidate = 0xFFFFFFFFu;
constexpr uint8_t kTrailerType = 2;
constexpr uint16_t kTrailerLength = 12;
constexpr int32_t kRestoredDistanceAccumulator = 500;
constexpr int32_t kRestoredHeadingAccumulator = 3000;

// Gives null for a missing list or an unreadable place, so the writer can walk all places without
// asking for the list's length.
const PLOutCandidate* runtimeCandidateAt(utList_o* hList, int32_t i)
{
    void* pItem = nullptr;
    if (hList == nullptr || utListGetItem(hList, i, &pItem) < 0) {
        return nullptr;
    }
    return static_cast<const PLOutCandidate*>(pItem);
}

// --- identifiers ------------------------------------------------------------------------------

/// Host-order words of the identifier bytes, never swapped.
void putIdWords(RawMemBuffer* pBuffer, const uint8_t* pBytes, uint32_t n)
{
    pBuffer->PutBytes(pBytes, n);
}

// The length varies: bit 0 of the byte after the domain bytes tells whether link bytes follow.
// readIdentifier tests the same bit, and a difference between the two would shift every later
// field.
void putIdentifier(RawMemBuffer* pBuffer, const VPDBId& id)
{
    putIdWords(pBuffer, id.domainId.data(), PL_CAND_DOMAIN_BYTES);
    pBuffer->PutUint8(id.domainId.data()[PL_CAND_DOMAIN_BYTES]);
    if ((id.domainId.data()[PL_CAND_DOMAIN_BYTES] & 1u) != 0) {
        putIdWords(pBuffer, id.linkId.data(), PL_CAND_LINK_BYTES);
    }
}

VPDBId readIdentifier(RawMemBuffer* pBuffer, uint16_t ui16FileVersion)
{
    VPDBId id;
    if (ui16FileVersion <= PL_RUNTIME_LEGACY_ID_VERSION) {
        // Old files carry an identifier of fixed size that is not used. Its bytes are still
        // consumed so that the direction byte after it is read from the right position.
        uint8_t aui8Skip[PL_CAND_LEGACY_ID_BYTES];
        pBuffer->GetBytes(aui8Skip, PL_CAND_LEGACY_ID_BYTES);
        return VPDBId();
    }
    pBuffer->GetBytes(id.domainId.data(), PL_CAND_DOMAIN_BYTES);
    id.domainId.data()[PL_CAND_DOMAIN_BYTES] = pBuffer->GetUint8();
    if ((id.domainId.data()[PL_CAND_DOMAIN_BYTES] & 1u) != 0) {
        pBuffer->GetBytes(id.linkId.data(), PL_CAND_LINK_BYTES);
    }
    return id;
}

// --- the staging record -------------------------------------------------------------------------

struct CandidateRecord {
    // The defaults describe an unusable record: -1 is the empty marker, and direction 2 lies
    // outside the two valid values 0 and 1.
    int32_t i32Probability = -1;
    int32_t i32DistFromLeftNode = VP_INVALID_VALUE;
    VPDBId id;
    uint8_t ui8Direction = 2;
};

// Holds everything parsed from a block until applyImage copies it into the PL, so a read failure
// in the middle costs nothing but this record.
struct PLImage {
    uint32_t ui32CandProbSum = 0;
    uint16_t ui16State = 0;
    VPDBVersion dbVersion{};
    int32_t i32DistanceOnRoad = 0;
    int32_t i32DistanceUnkOff = 0;
    uint8_t ui8DRValid = 0;
    int32_t ai32DRPosStart[2] = {};
    uint8_t ui8ColdStart = 1;
    uint32_t ui32BestIndex = 0;
    std::vector<CMSample> pairs;  ///< newest first
    std::vector<CandidateRecord> candidates;
    // Set only when the trailer header matched and its identifier is valid; applyImage ignores the
    // trailer's value and identifier otherwise.
    bool bTrailer = false;
    uint32_t ui32TrailerValue = 0;
    VPDBId trailerId;
};

/// Reads fields 2 to 17 of a block (after its version byte); false when the block ends early.
bool parse(RawMemBuffer* pBuffer, uint16_t ui16FileVersion, PLImage* pImage)
{
    PLImage& m = *pImage;
    m.ui32CandProbSum = pBuffer->GetUint32();
    m.ui16State = pBuffer->GetUint16();
    (void)vpPLDBVersionRead(&m.dbVersion, pBuffer);
    m.i32DistanceOnRoad = pBuffer->GetInt32();
    m.i32DistanceUnkOff = pBuffer->GetInt32();
    m.ui8DRValid = pBuffer->GetUint8();
    m.ai32DRPosStart[0] = pBuffer->GetInt32();
    m.ai32DRPosStart[1] = pBuffer->GetInt32();
    m.ui8ColdStart = pBuffer->GetUint8();
    m.ui32BestIndex = pBuffer->GetUint32();
    const uint8_t ui8Pairs = pBuffer->GetUint8();
    // The count comes from the block, so the loop also stops at the first failed read instead of
    // collecting pairs that are not there.
    for (uint8_t i = 0; i < ui8Pairs && !pBuffer->ReadFailed(); ++i) {
        CMSample sample;
        sample.distance = pBuffer->GetInt32();
        sample.headingChange = static_cast<int32_t>(pBuffer->GetUint32());
        m.pairs.push_back(sample);
    }
    // Counts consumed records including the empty one that ends the list. With 3 candidates it
    // stands at 4 after the loop, and 11 more markers remain to be stepped over.
    int iRead = 0;
    while (iRead < PL_RUNTIME_CANDIDATES && !pBuffer->ReadFailed()) {
        ++iRead;
        CandidateRecord c;
        c.i32Probability = static_cast<int32_t>(pBuffer->GetUint32());
        if (c.i32Probability == -1) {
            break;
        }
        c.i32DistFromLeftNode = static_cast<int32_t>(pBuffer->GetUint32());
        c.id = readIdentifier(pBuffer, ui16FileVersion);
        c.ui8Direction = pBuffer->GetUint8();
        m.candidates.push_back(c);
        // Such a record is kept but ends the reading. A direction above 1 is refused later by
        // putBack, which keeps it from being used as an index.
        if (c.i32DistFromLeftNode == VP_INVALID_VALUE || c.ui8Direction > 1) {
            break;
        }
    }
    // The records after the end of the list are empty ones (0xFFFFFFFF): step over them to the
    // trailer, which would otherwise be lost whenever fewer than 15 candidates were kept.
    for (; iRead < PL_RUNTIME_CANDIDATES && pBuffer->Remaining() >= 4; ++iRead) {
        // A word other than the marker already belongs to what follows, so the position is put
        // back and the trailer check sees it from its first byte.
        const uint32_t ui32Position = pBuffer->GetReadPosition();
        if (pBuffer->GetUint32() != kNoCandidate) {
            pBuffer->SetReadPosition(ui32Position);
            break;
        }
    }
    if (pBuffer->ReadFailed()) {
        return false;
    }
    // The trailer is optional: a block that ends here, or goes on with a different header, still
    // parses successfully with bTrailer left false.
    if (pBuffer->Remaining() >= VP_HEADER_SIZE) {
        const uint8_t ui8Type = pBuffer->GetUint8();
        const uint8_t ui8Id = pBuffer->GetUint8();
        const uint16_t ui16Length = pBuffer->GetUint16();
        if (ui8Type == kTrailerType && ui8Id == 0 && ui16Length == kTrailerLength) {
            m.ui32TrailerValue = pBuffer->GetUint32();
            m.trailerId = readIdentifier(pBuffer, ui16FileVersion);
            if (pBuffer->ReadFailed()) {
                return false;
            }
            m.bTrailer = m.trailerId.isValid();
        }
    }
    return true;
}

void printImage(const PLImage& m, const OnOffRoad& state)
{
    std::printf("rPLDataStore.OnOffRoad.InternalState:%d\n\n", static_cast<int>(state.InternalState));
    std::printf("rPLDataStore.OnOffRoad.IsOnRoad:%d\n\n", static_cast<int>(state.IsOnRoad));
    int i = 0;
    for (const CandidateRecord& c : m.candidates) {
        std::printf("\nCandidate #:%d\n", ++i);
        std::printf("Prob:%d\n", static_cast<int>(c.i32Probability));
        std::printf("DFLN:%d\n", static_cast<int>(c.i32DistFromLeftNode));
        std::printf("Dir:%d\n", static_cast<int>(c.ui8Direction));
    }
}

// --- save ---------------------------------------------------------------------------------------

/// The curvature samples from the newest backwards within the curvature window: every sample, or
/// (minimal type) sums closed above 1000 cm with a remainder pair. Returns the pair count.
uint8_t writeCurvature(const PL& pl, uint8_t ui8RuntimeType, RawMemBuffer* pBuffer)
{
    const CMBuf& buf = pl.cmBuf;
    uint32_t ui32Pairs = 0;
    int64_t i64Window = 0;
    int32_t i32Dist = 0;
    int32_t i32Second = 0;
    // The pair count is stored in one byte, so pairs beyond 255 are dropped. As the walk starts at
    // the newest sample, the dropped ones are the oldest.
    auto put = [&](int32_t d, int32_t s) {
        if (ui32Pairs < 0xFF) {
            pBuffer->PutInt32(d);
            pBuffer->PutUint32(static_cast<uint32_t>(s));
            ++ui32Pairs;
        }
    };
    // The entry at current is not a sample yet, so the walk starts one before it. The window is
    // tested before a sample is added, so the sample that crosses curvMaxDist is still written.
    for (int32_t i = buf.current == buf.oldest ? -1 : CMBufPrev(&buf, buf.current); i >= 0 && i64Window < pl.curvMaxDist;
         i = CMBufPrev(&buf, i)) {
        const CMSample& s = buf.samples[i];
        // Distances may be negative when driving backwards or not, but the window counts absolute
        // length; widening before the negation keeps the smallest 32-bit value from overflowing.
        i64Window += s.distance < 0 ? -static_cast<int64_t>(s.distance) : s.distance;
        if (ui8RuntimeType != 0) {
            put(s.distance, s.headingChange);
            continue;
        }
        // Distances 400, 500 and 300 add up to 400, 900 and 1200; only the last exceeds 1000, so
        // one pair with 1200 and the three summed heading changes is written.
        i32Dist += s.distance;
        i32Second += s.headingChange;
        if (i32Dist > PL_RUNTIME_PAIR_DISTANCE) {
            put(i32Dist, i32Second);
            i32Dist = 0;
            i32Second = 0;
        }
    }
    // Samples left below the limit would otherwise be lost. A heading change alone is enough to
    // write the pair, even when the distances cancel out to 0.
    if (ui8RuntimeType == 0 && (i32Dist != 0 || i32Second != 0)) {
        put(i32Dist, i32Second);
    }
    return static_cast<uint8_t>(ui32Pairs);
}

void writeCandidates(PL* pPL, RawMemBuffer* pBuffer)
{
    for (int32_t i = 1; i <= PL_RUNTIME_CANDIDATES; ++i) {
        const PLOutCandidate* c = runtimeCandidateAt(pPL->hPOCandidates, i);
        // A place without a usable candidate still takes one marker word, so every save has the
        // same number of records and the trailer can be found behind them.
        if (c == nullptr || c->HeadingFromSegment == VP_INVALID_VALUE || c->HeadingFromFL == VP_INVALID_VALUE ||
            c->DistFromLeftNode == VP_INVALID_VALUE) {
            pBuffer->PutUint32(kNoCandidate);
            continue;
        }
        if (i == 1) {
            std::printf("BestCand:");
            std::printf("pPOCand->Probability:%d\n", static_cast<int>(c->Probability));
            std::printf("pPOCand->HeadingFromSegment:%d\n", static_cast<int>(c->HeadingFromSegment));
            std::printf("pPOCand->HeadingFromFL:%d\n", static_cast<int>(c->HeadingFromFL));
            std::printf("pPOCand->DistanceFromFL:%d\n", static_cast<int>(c->DistanceFromFL));
            std::printf("pPOCand->DistFromLeftNode:%d\n", static_cast<int>(c->DistFromLeftNode));
            std::printf("pPOCand->Direction:%d\n", static_cast<int>(c->Direction));
            std::printf("pPOCand->segmentID:%s\n", vpPLDBIdText(c->segmentID).c_str());
        }
        pBuffer->PutUint32(static_cast<uint32_t>(c->Probability));
        // A probability of -1 reads back as the empty marker, so the record must end here; further
        // fields would be taken for the next record.
        if (c->Probability == -1) {
            continue;
        }
        pBuffer->PutUint32(static_cast<uint32_t>(c->DistFromLeftNode));
        putIdentifier(pBuffer, c->segmentID);
        pBuffer->PutUint8(static_cast<uint8_t>(c->Direction));
    }
}

int saveUnderLock(PL* pPL, uint8_t ui8RuntimeType, uint16_t ui16MaxLength, RawMemBuffer* pBuffer,
                  uint16_t* pNumBytes)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    const uint32_t ui32Start = pBuffer->GetWritePosition();
    pBuffer->PutUint8(PL_RUNTIME_VERSION);
    // The version byte is already in the buffer at this point, which is why the length is reported
    // even though the type is refused.
    if (ui8RuntimeType > 1) {
        *pNumBytes = static_cast<uint16_t>(pBuffer->GetWritePosition() - ui32Start);
        return VP_ERR_TRACE(hErr, VP_ERR_FAIL(hErr, VP_ERR_ID, kTxtTypeInvalid), kTxtSaveExit);
    }
    const OnOffRoad& r = pPL->onOffRoad;
    VPDBVersion version{};
    // A failed version query does not fail the save: a cleared version is written in its place, so
    // the fields behind it keep their positions.
    if (pPL->isRoadNetworkAvailable() && vpPLGetDBVersion(pPL, &version) < 0) {
        vpPLDBVersionClear(&version);
    }
    pBuffer->PutUint32(static_cast<uint32_t>(pPL->candProbSum));
    pBuffer->PutUint16(static_cast<uint16_t>(r.InternalState));
    (void)vpPLDBVersionWrite(&version, pBuffer);
    pBuffer->PutInt32(r.DistanceOnRoad);
    pBuffer->PutInt32(static_cast<int32_t>(r.DistanceUnkOff));
    pBuffer->PutUint8(r.DRValid);
    pBuffer->PutInt32(r.DRPosStart[0]);
    pBuffer->PutInt32(r.DRPosStart[1]);
    pBuffer->PutUint8(pPL->bColdStart);
    pBuffer->PutUint32(static_cast<uint32_t>(pPL->evalIndex));
    std::printf("vpPLSaveRunTime\n");
    std::printf("pPL->OnOffRoad.DistanceOnRoad:%d\n", static_cast<int>(r.DistanceOnRoad));
    std::printf("pPL->OnOffRoad.DistanceUnkOff:%d\n", static_cast<int>(r.DistanceUnkOff));
    std::printf("pPL->OnOffRoad.DRValid:%d\n", static_cast<int>(r.DRValid));
    std::printf("pPL->OnOffRoad.DRPosStart.Longitude:%d\n", static_cast<int>(r.DRPosStart[0]));
    std::printf("pPL->OnOffRoad.DRPosStart.Latitude:%d\n", static_cast<int>(r.DRPosStart[1]));
    std::printf("pPL->bColdStart:%d\n\n", static_cast<int>(pPL->bColdStart));
    // The number of pairs is known only after they are written, so a zero holds the place and is
    // overwritten afterwards.
    const uint32_t ui32CountAt = pBuffer->GetWritePosition();
    pBuffer->PutUint8(0);
    const uint8_t ui8Pairs = writeCurvature(*pPL, ui8RuntimeType, pBuffer);
    // This writes into the block directly, past the buffer's own Put methods, so the position and
    // the block pointer have to be checked here.
    if (ui32CountAt < pBuffer->GetCapacity() && pBuffer->GetBlock() != nullptr) {
        pBuffer->GetBlock()[ui32CountAt] = ui8Pairs;
    }
    writeCandidates(pPL, pBuffer);
    pBuffer->PutUint8(kTrailerType);
    pBuffer->PutUint8(0);
    pBuffer->PutUint16(kTrailerLength);
    pBuffer->PutUint32(static_cast<uint32_t>(r.totalDistance));
    putIdentifier(pBuffer, pPL->dbId);
    const uint32_t ui32Length = pBuffer->GetWritePosition() - ui32Start;
    *pNumBytes = static_cast<uint16_t>(ui32Length > 0xFFFFu ? 0xFFFFu : ui32Length);
    // The length has already been handed to the caller, capped at 65535, so it is available
    // together with the error.
    if (ui32Length > ui16MaxLength) {
        return VP_ERR_TRACE(hErr, VP_ERR_FAIL(hErr, VP_ERR_VALUE, kTxtTooLong), kTxtSaveExit);
    }
    return 0;
}

// --- restore ------------------------------------------------------------------------------------

/// > 0 when the slot item goes before the list element: ascending distance.
int slotBefore(const void* pItem, const void* pElement)
{
    const auto* a = static_cast<const PLSlot*>(pItem);
    const auto* b = static_cast<const PLSlot*>(pElement);
    // Comparing instead of subtracting avoids overflow. An item at 300 against an element at 500
    // gives 1 and goes before it; equal distances give 0.
    return a->distance < b->distance ? 1 : (a->distance > b->distance ? -1 : 0);
}

/// Puts one candidate back as a slot of its segment; 1 when it qualified, 0 when not.
int putBack(PL* pPL, const CandidateRecord& c)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    int32_t i32Hint = 0;
    PLSegment* pSegment = nullptr;
    int iResult = vpPoolFindOrAddPLSeg(pPL, &i32Hint, &pSegment, c.id);
    // A null segment without an error means the candidate cannot be placed. That counts as not
    // qualified and does not abort the restore.
    if (iResult < 0 || pSegment == nullptr) {
        return iResult < 0 ? VP_ERR_TRACE(hErr, iResult, "vpPoolFindOrAddPLSeg failed") : 0;
    }
    // The stored distance must fit the segment as the map has it now: on a length of 8000, 8001 is
    // refused. The direction is tested before it indexes slotList, so the order of the conditions
    // matters.
    if (c.i32DistFromLeftNode < 0 || c.i32DistFromLeftNode > pSegment->length || c.ui8Direction > 1 ||
        pSegment->slotList[c.ui8Direction] == nullptr) {
        return 0;
    }
    PLSlot* pSlot = nullptr;
    iResult = vpPLSlotCreate(pPL->utilities.hMem, &pSlot, c.i32Probability, c.i32DistFromLeftNode, SLOT_SLOT);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, "vpPLSlotCreate failed");
    }
    iResult = vpInsertInOrderedList(hErr, pSlot, pSegment->slotList[c.ui8Direction], slotBefore);
    // The list has not taken the slot when the insert fails, so it is destroyed here; after a
    // successful insert it belongs to the list.
    if (iResult < 0) {
        (void)vpPLSlotDestroy(pPL->utilities.hMem, pSlot);
        return VP_ERR_TRACE(hErr, iResult, "vpInsertInOrderedList failed");
    }
    // Each slot put back adds one padding amount to the total, which applyImage set to zero
    // beforehand.
    pPL->totalProb += pPL->paddingAmount;
    // Successors are fetched at both nodes, whichever direction the candidate has.
    for (int iNode = 0; iNode < 2; ++iNode) {
        iResult = vpPLSegGetSuccessors(pPL, pSegment, iNode, 0);
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, iResult, "vpPLSegGetSuccessors failed");
        }
    }
    return 1;
}

/// The candidate evaluation of a restored pool, as a probability update would leave it.
int followUp(PL* pPL)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    // The steps depend on each other in this order, and the first failure skips all later ones:
    // slots are combined before the probabilities are updated, and normalised before the on-road
    // decision reads them.
    int iResult = vpPLPoolTransfer(pPL, pPL->lPool);
    if (iResult >= 0) {
        iResult = vpPLPoolCombineSlots(pPL, pPL->lPool);
    }
    if (iResult >= 0) {
        iResult = vpPLPoolUpdateHeadingVariances(pPL, pPL->lPool);
    }
    // These three values are set even when an earlier step failed. The accumulators must be in
    // place before vpPLPoolUpdateProbsAndPLOut, since a restored pool has no movement of its own
    // behind it.
    pPL->bProbUpdate = 0;
    pPL->moveAccumulators[0] = kRestoredDistanceAccumulator;
    pPL->moveAccumulators[1] = kRestoredHeadingAccumulator;
    if (iResult >= 0) {
        iResult = vpPLPoolUpdateProbsAndPLOut(pPL);
    }
    if (iResult >= 0) {
        iResult = vpPLPoolCalcTotalProbAndNormalize(pPL);
    }
    if (iResult >= 0) {
        iResult = vpPLPoolUpdateSegmentProbs(pPL, 0);
    }
    if (iResult >= 0) {
        iResult = vpplDetermineOnRoadStatus(pPL, &pPL->flData);
    }
    if (iResult >= 0) {
        iResult = calcPOCandListAvgPosition(pPL);
    }
    return iResult < 0 ? VP_ERR_TRACE(hErr, iResult, nullptr) : 0;
}

/// A restore without candidates: the empty candidate list and the on-road evaluation over it.
int resetCandidates(PL* pPL)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    // The list comes first because the on-road evaluation after it works on the candidates found
    // there.
    int iResult = vpPOCandListInit(pPL, &pPL->flData);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, "vpPOCandListInit failed");
    }
    iResult = vpplDetermineOnRoadStatus(pPL, &pPL->flData);
    return iResult < 0 ? VP_ERR_TRACE(hErr, iResult, "vpplDetermineOnRoadStatus failed") : 0;
}

/// The map of the image is the map in use.
bool sameDatabase(PL* pPL, const VPDBVersion& stored)
{
    // An image without a valid version, or a PL that uses no map, is an ordinary case and gives
    // false without a warning. Only two valid but different versions are reported, and even that
    // is no error.
    if (!vpPLDBVersionIsValid(&stored) || pPL->bUseDbase == 0) {
        return false;
    }
    VPDBVersion current{};
    if (vpPLGetDBVersion(pPL, &current) < 0 || !vpPLDBVersionIsValid(&current)) {
        return false;
    }
    if (!vpPLDBVersionEqual(&stored, &current)) {
        (void)VP_ERR_SET(pPL->utilities.hErrList, UT_ERR_SEV_WARNING, VP_ERR_VALUE, kTxtMismatch);
        return false;
    }
    return true;
}

/// Applies a parsed block. `bLegacy`: the restore of file versions 2 to 6, which puts candidate 1
/// back only while on road and runs the follow-up only when every put-back succeeded.
int applyImage(PL* pPL, const PLImage& m, bool bLegacy)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    // The current FL data is read before anything is cleared, because the candidate list is
    // initialised from it further down.
    int iResult = vpPLReadFLData(pPL, &pPL->flData);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, "vpPLReadFLData failed");
    }
    pPL->flDataRaw = pPL->flData;
    pPL->distSinceFeedback = 0;
    for (utList_o* hPool : {pPL->lPool, pPL->gpsPool}) {
        if (hPool != nullptr && (iResult = vpPLPoolClear(pPL, hPool)) < 0) {
            return VP_ERR_TRACE(hErr, iResult, "vpPLPoolClear failed");
        }
    }
    // The pools are empty now: no probability is left in them, and the next cycle searches the
    // segments around its position again. No candidate may name one of their segments, whichever
    // way the restore ends.
    iResult = vpPOCandListInit(pPL, &pPL->flData);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, "vpPOCandListInit failed");
    }
    pPL->totalProb = 0;
    pPL->prevTotalProb = 0;
    pPL->prevRectUpdated = 0;
    pPL->rectUpdated = 0;
    std::fill(std::begin(pPL->searchRect), std::end(pPL->searchRect), 0);
    pPL->candProbSum = static_cast<int32_t>(m.ui32CandProbSum);
    OnOffRoad& r = pPL->onOffRoad;
    (void)vpplSetOnOffRoadState(&r, static_cast<int32_t>(m.ui16State));
    r.DistanceOnRoad = m.i32DistanceOnRoad;
    r.DistanceUnkOff = static_cast<uint32_t>(m.i32DistanceUnkOff);
    r.DRValid = m.ui8DRValid;
    r.DRPosStart[0] = m.ai32DRPosStart[0];
    r.DRPosStart[1] = m.ai32DRPosStart[1];
    // Any nonzero byte becomes 1, so the flag holds only 0 or 1 whatever the block contained.
    pPL->bColdStart = m.ui8ColdStart != 0 ? 1 : 0;
    pPL->evalIndex = static_cast<int32_t>(m.ui32BestIndex);
    CMBufInit(&pPL->cmBuf);
    const int32_t n = static_cast<int32_t>(m.pairs.size());
    for (int32_t k = 0; k < n && k < PL_CM_BUF_SIZE - 1; ++k) {
        // The pairs come newest first while the buffer runs from old to new, so the order is
        // reversed. With three pairs, pair 0 goes to sample 2 and pair 2 to sample 0; current then
        // becomes 3, one past the newest.
        pPL->cmBuf.samples[n - 1 - k] = m.pairs[static_cast<size_t>(k)];
    }
    pPL->cmBuf.current = n < PL_CM_BUF_SIZE - 1 ? n : PL_CM_BUF_SIZE - 1;
    printImage(m, r);
    // Candidate identifiers mean nothing on another map, so the state is forced to off road and
    // the candidates are dropped. The distances and curvature samples restored above stay, as they
    // do not depend on the map.
    if (!sameDatabase(pPL, m.dbVersion)) {
        (void)vpplSetOnOffRoadState(&r, PL_ROAD_OFF);
        return resetCandidates(pPL);
    }
    int iQualified = 0;
    bool bAllPutBack = true;
    for (size_t i = 0; i < m.candidates.size(); ++i) {
        const CandidateRecord& c = m.candidates[i];
        // A record skipped here leaves bAllPutBack alone; only one that putBack refuses clears it
        // and so stops the legacy follow-up.
        if (c.i32Probability == -1 || !c.id.isValid() || (bLegacy && i == 0 && !vpPLOnRoad(r))) {
            continue;
        }
        iResult = putBack(pPL, c);
        if (iResult < 0) {
            return iResult;
        }
        bAllPutBack = bAllPutBack && iResult > 0;
        iQualified += iResult;
    }
    // Reached only with a matching map, so the total distance keeps its present value when the map
    // differs or the trailer is absent.
    if (m.bTrailer) {
        r.totalDistance = static_cast<int32_t>(m.ui32TrailerValue);
        int32_t i32Hint = 0;
        PLSegment* pSegment = nullptr;
        iResult = vpPoolFindOrAddPLSeg(pPL, &i32Hint, &pSegment, m.trailerId);
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, iResult, "vpPoolFindOrAddPLSeg failed");
        }
        // The identifier is taken from the segment found in the pool; without one, dbId stays as
        // it was.
        if (pSegment != nullptr) {
            pPL->dbId = VPDBId(pSegment->linkId);
        }
    }
    // If one of three valid candidates is refused, the current restore still evaluates the other
    // two, while the legacy restore resets the list.
    const bool bFollow = bLegacy ? (!m.candidates.empty() && bAllPutBack) : iQualified > 0;
    if (bFollow) {
        return followUp(pPL);
    }
    return resetCandidates(pPL);
}

int restoreWith(PL* pPL, RawMemBuffer* pBuffer, const VPVersionInfo_t* pVersion, bool bLegacy)
{
    // The signature is checked first because the error list and the semaphore used below are read
    // from this object.
    if (!vpIsPL(pPL)) {
        return VP_ERR_FAIL(pPL != nullptr ? pPL->utilities.hErrList : nullptr, VP_ERR_SIG_PL, "Bad Signature");
    }
    utErrList_o* hErr = pPL->utilities.hErrList;
    if (pBuffer == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, "pBuffer");
    }
    // Held until the end of the restore, since pools, candidates and on-road state change
    // together. Once the lock is taken, every return passes its result through lock.release.
    UtSemGuard lock(pPL->utilities.hSem, hErr, kTxtRestoreLock, kTxtRestoreUnlock);
    if (lock.failed()) {
        return lock.code();
    }
    const uint8_t ui8Version = pBuffer->GetUint8();
    if (pBuffer->ReadFailed()) {
        return lock.release(VP_ERR_TRACE(hErr, VP_ERR_FAIL(hErr, VP_ERR_FILE, kTxtShortPLRuntime), kTxtRestoreExit));
    }
    // An unknown block version is no failure: the caller gets a warning and 0, the PL stays
    // unchanged, and only the version byte has been read.
    if (ui8Version != PL_RUNTIME_VERSION) {
        (void)VP_ERR_SET(hErr, UT_ERR_SEV_WARNING, VP_ERR_VALUE, kTxtPLRuntimeVersion);
        return lock.release(0);
    }
    PLImage image;
    // Parsing completes before applyImage clears the pools, so a short block is refused while the
    // old state is still whole.
    if (!parse(pBuffer, pVersion != nullptr ? pVersion->ui16FileVersion : 0, &image)) {
        return lock.release(VP_ERR_TRACE(hErr, VP_ERR_FAIL(hErr, VP_ERR_FILE, kTxtShortPLRuntime), kTxtRestoreExit));
    }
    const int iResult = applyImage(pPL, image, bLegacy);
    return lock.release(iResult < 0 ? VP_ERR_TRACE(hErr, iResult, kTxtRestoreExit) : 0);
}

// The unnamed length and swap arguments are not used; they are there to fit the callback type of
// the restore table.
int currentRestore(PL* pPL, RawMemBuffer* pBuffer, uint16_t, uint8_t, const VPVersionInfo_t* pVersion)
{
    return restoreWith(pPL, pBuffer, pVersion, false);
}

int legacyRestore(PL* pPL, RawMemBuffer* pBuffer, uint16_t, uint8_t, const VPVersionInfo_t* pVersion)
{
    return restoreWith(pPL, pBuffer, pVersion, true);
}

// Searched from the front for an exact file version. The row with null pointers ends the search,
// so new rows must go above it.
const PLRestoreCallback kRestoreTable[] = {
    {currentRestore, vpPLSaveRunTime, 257}, {currentRestore, vpPLSaveRunTime, 256},
    {currentRestore, vpPLSaveRunTime, 255}, {legacyRestore, vpPLSaveRunTime, 6},
    {legacyRestore, vpPLSaveRunTime, 5},    {legacyRestore, vpPLSaveRunTime, 4},
    {legacyRestore, vpPLSaveRunTime, 3},    {legacyRestore, vpPLSaveRunTime, 2},
    {nullptr, nullptr, 0},
};

}  // namespace

int vpPLSaveRunTime(PL* pPL, uint8_t ui8RuntimeType, uint16_t ui16MaxLength, RawMemBuffer* pBuffer,
                    uint16_t* pNumBytes)
{
    if (!vpIsPL(pPL)) {
        return VP_ERR_FAIL(pPL != nullptr ? pPL->utilities.hErrList : nullptr, VP_ERR_SIG_PL, "Bad Signature");
    }
    utErrList_o* hErr = pPL->utilities.hErrList;
    // Both pointers are checked before the lock is taken, so saveUnderLock can use them without
    // testing.
    if (pNumBytes == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, "pNumBytes is NULL");
    }
    if (pBuffer == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, "pBuffer is NULL");
    }
    UtSemGuard lock(pPL->utilities.hSem, hErr, kTxtSaveLock, kTxtSaveUnlock);
    if (lock.failed()) {
        return lock.code();
    }
    return lock.release(saveUnderLock(pPL, ui8RuntimeType, ui16MaxLength, pBuffer, pNumBytes));
}

// A missing version info counts as version 0, which no restore row carries, so it ends with the
// warning and -1 like any unlisted version.
int vpPLRestoreRuntime(PL* pPL, RawMemBuffer* pBuffer, uint16_t ui16Length, uint8_t ui8Swap,
                       const VPVersionInfo_t* pVersion)
{
    const uint16_t ui16FileVersion = pVersion != nullptr ? pVersion->ui16FileVersion : 0;
    for (const PLRestoreCallback& entry : kRestoreTable) {
        if (entry.pfRestore == nullptr) {
            break;
        }
        // There are no version ranges: 6 goes to legacyRestore and 256 to currentRestore, but 7
        // matches nothing.
        if (entry.ui16FileVersion == ui16FileVersion) {
            return entry.pfRestore(pPL, pBuffer, ui16Length, ui8Swap, pVersion);
        }
    }
    (void)VP_ERR_SET(pPL != nullptr ? pPL->utilities.hErrList : nullptr, UT_ERR_SEV_WARNING, VP_ERR_PL_RESTORE,
                     kTxtNoRestore);
    return -1;
}
