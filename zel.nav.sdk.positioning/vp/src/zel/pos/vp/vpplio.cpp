// The map matcher's record blocks, their playback readers and the distance corrections.
#include "zel/pos/vp/vpplio.h"

#include <cmath>
#include <cstdlib>

#include "utio.h"
#include "utlist.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/rawmembuffer.h"
#include "zel/pos/vp/records/vpplfldata.h"
#include "zel/pos/vp/sysutils/utsemguard.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vpfileblock.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplcand.h"
#include "zel/pos/vp/vppldatabase_nds.h"
#include "zel/pos/vp/vpplitems.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpplsegment.h"
#include "zel/pos/vp/vpplutil.h"
#include "zel/pos/vp/vpsignatures.h"
#include "zel/pos/vp/vptexts.h"

// vpPLWriteSyncFrame writes these bytes and vpPLReadSyncFrame compares against them, so changing
// them makes existing recordings fail the comparison.
const uint8_t PL_SYNC_PATTERN[PL_SYNC_FRAME_SIZE] = {0x0C, 0x00, 0x0D, 0x0E, 0x0C, 0x00, 0x0D, 0x0E};

namespace {

const char* const kTxtHeader = "VPSystem::FileWriteHeader failed";
const char* const kTxtWrite = "utIOWriteBlock failed";
const char* const kTxtRecordDBChange = "vpPLRecordDBChange failed";
const char* const kTxtBadMarker = "Error in vpPLReadFilePLMarker, bad type";
const char* const kTxtShortMarker = "vpPLReadFilePLMarker: short block";
const char* const kTxtLock = "utSemObjectLock failed";
const char* const kTxtUnlock = "utSemObjectUnlock failed";
const char* const kTxtCorrNull = "pDistCorr NULL";
const char* const kTxtBufferCreateFailed = "RawMemBuffer::Create failed";

constexpr uint32_t kReplayStep = 1000;           ///< ms added to a marker without time stamp
constexpr double kFixedToMetres = VP_CM_PER_FIXED * 0.01;   ///< m per 1e-5 degree
constexpr double kMaxGpsSigma = 100.0;           ///< m
constexpr int32_t kMaxCorrectionSpeed = 1500;    ///< cm/s
constexpr int32_t kRoundaboutSlack = 150;        ///< cm
// The on-link limits apply to distances along the segment in cm, so this one asks for more than 5
// m between the matched position and the DR matched distance.
constexpr int32_t kOnLinkMinError = 500;
constexpr int32_t kOnLinkMinAlong = 800;
constexpr int32_t kOnLinkMinOnRoad = 5000;
constexpr int32_t kOnLinkMinToEnd = 500;
constexpr uint32_t kDBChangeStart = 100;          ///< bytes the version buffer starts with

int badSignature(const PL* pPL)
{
    // A null object has no error list to read, so the error is then raised without one.
    return VP_ERR_FAIL(pPL != nullptr ? pPL->utilities.hErrList : nullptr, VP_ERR_SIG_PL, nullptr);
}

int writeBytes(PL* pPL, utIO_o* hFile, const void* pData, uint32_t ui32Count)
{
    const int32_t rc = utIOWriteBlock(hFile, pData, ui32Count, 1);
    if (rc < 0) {
        return VP_ERR_TRACE(pPL->utilities.hErrList, rc, kTxtWrite);
    }
    // One block is requested, so a result of 0 means that it was not written. It is turned into
    // VP_ERR_FILE because callers test only for negative codes.
    if (rc == 0) {
        return VP_ERR_FAIL(pPL->utilities.hErrList, VP_ERR_FILE, kTxtWrite);
    }
    return 0;
}

int writeHeader(PL* pPL, utIO_o* hFile, uint8_t ui8Type, uint8_t ui8Id, uint16_t ui16Length)
{
    const int rc = vpFileWriteHeader(pPL->utilities.hErrList, hFile, ui8Type, ui8Id, ui16Length);
    if (rc < 0) {
        // Whatever code the header writer returned, callers see the failure as VP_ERR_FILE.
        return VP_ERR_TRACE(pPL->utilities.hErrList, VP_ERR_FAIL(pPL->utilities.hErrList, VP_ERR_FILE, kTxtHeader),
                            nullptr);
    }
    return 0;
}

// The 29 bytes of a fusion-layer sample; a null byte pointer only counts.
void writeFLData(const PLFLData& d, uint8_t** ppCursor, uint16_t* pCount)
{
    // Order and widths are the record layout: six 32-bit values and five flag bytes, 6 * 4 + 5 =
    // 29. A change here must be matched by PL_FL_DATA_SIZE, which sizes the buffer in
    // vpPLRecordFLData and the read in vpPLReadDBChange.
    vpWriteUint32(static_cast<uint32_t>(d.drPosCopy[1]), ppCursor, pCount);
    vpWriteUint32(static_cast<uint32_t>(d.drPosCopy[0]), ppCursor, pCount);
    vpWriteUint8(d.drPosValid, ppCursor, pCount);
    vpWriteUint32(static_cast<uint32_t>(d.drHdg), ppCursor, pCount);
    vpWriteUint8(d.drHdgValid, ppCursor, pCount);
    vpWriteUint32(static_cast<uint32_t>(d.prevDrHdg), ppCursor, pCount);
    vpWriteUint8(d.prevDrHdgValid, ppCursor, pCount);
    vpWriteUint32(static_cast<uint32_t>(d.dist), ppCursor, pCount);
    vpWriteUint8(d.distValid, ppCursor, pCount);
    vpWriteUint32(static_cast<uint32_t>(d.speed), ppCursor, pCount);
    vpWriteUint8(d.speedValid, ppCursor, pCount);
}

int candidateOne(PL* pPL, const PLOutCandidate** ppBest)
{
    void* pItem = nullptr;
    // List positions start at 1, and the first one holds the best candidate.
    const int32_t rc = utListGetItem(pPL->hPOCandidates, 1, &pItem);
    if (rc < 0) {
        return VP_ERR_TRACE(pPL->utilities.hErrList, rc, VP_TXT_GET_ITEM_FAILED);
    }
    *ppBest = static_cast<const PLOutCandidate*>(pItem);
    return 0;
}

// The start of a correction: its output cleared and the best candidate.
int correctionStart(PL* pPL, int32_t* pDistCorr, const PLOutCandidate** ppBest)
{
    if (pDistCorr == nullptr) {
        return VP_ERR_FAIL(pPL->utilities.hErrList, VP_ERR_NULL_ARG, kTxtCorrNull);
    }
    *pDistCorr = 0;
    return candidateOne(pPL, ppBest);
}

uint32_t distanceTo(const PLOutCandidate& c, const VPFixedLonLat_t& g)
{
    const VPFixedLonLat_t p{c.position[0], c.position[1]};
    return vpGeoDistanceLonLat(&p, &g);
}

// The DR matched distance of the candidate's segment, or INVALID.
int32_t drMatchedDistance(const PLOutCandidate& b)
{
    return b.segment != nullptr ? b.segment->drEvalRecord.m_DistPosFromLeftNode : VP_INVALID_VALUE;
}

int32_t signOf(int32_t x)
{
    return x > 0 ? 1 : (x < 0 ? -1 : 0);
}

}  // namespace

// Writes the marker as a kind byte of 0, the time stamp and the GPS time, in the order in which
// vpPLReadFilePLMarker takes them back. The reader rejects any other kind.
int vpPLWriteFilePLMarker(PL* pPL, int32_t i32GpsTime, uint32_t ui32TimeStamp)
{
    int rc = writeHeader(pPL, pPL->recordFile, VP_BLOCK_PL_MARKER, 0, PL_MARKER_SIZE);
    if (rc < 0) {
        return rc;
    }
    uint8_t aui8Payload[PL_MARKER_SIZE] = {};
    uint8_t* pCursor = aui8Payload;
    vpWriteUint8(0, &pCursor);
    vpWriteUint32(ui32TimeStamp, &pCursor);
    vpWriteUint32(static_cast<uint32_t>(i32GpsTime), &pCursor);
    return writeBytes(pPL, pPL->recordFile, aui8Payload, PL_MARKER_SIZE);
}

int vpPLWriteSyncFrame(PL* pPL)
{
    const int rc = writeHeader(pPL, pPL->recordFile, VP_BLOCK_PL_SYNC_FRAME, 0, PL_SYNC_FRAME_SIZE);
    if (rc < 0) {
        return rc;
    }
    return writeBytes(pPL, pPL->recordFile, PL_SYNC_PATTERN, PL_SYNC_FRAME_SIZE);
}

// Writes two headers, the outer one's length covering the inner header as well as the payload. The
// payload itself is left to the caller, who must follow with exactly ui16Length bytes or the next
// block will not start where the lengths say.
int vpPLRecordDBChange(PL* pPL, utIO_o* hFile, uint8_t ui8Kind, uint16_t ui16Length)
{
    const int rc = writeHeader(pPL, hFile, VP_BLOCK_PL_DB_CHANGE, 0,
                               static_cast<uint16_t>(ui16Length + PL_RECORD_HEADER_SIZE));
    if (rc < 0) {
        return rc;
    }
    return writeHeader(pPL, hFile, ui8Kind, 0, ui16Length);
}

int vpPLRecordFLData(PL* pPL, const PLFLData* pData)
{
    uint16_t n = 0;
    uint8_t* pCount = nullptr;
    // This first pass has a null byte pointer and only counts, because the headers carry the
    // length and go out before the payload. The second pass below fills the buffer through the
    // same function, so count and content cannot drift apart.
    writeFLData(*pData, &pCount, &n);
    int rc = vpPLRecordDBChange(pPL, pPL->recordFile, PL_RECORD_FL_DATA, n);
    if (rc < 0) {
        return VP_ERR_TRACE(pPL->utilities.hErrList, rc, nullptr);
    }
    uint8_t aui8Payload[PL_FL_DATA_SIZE] = {};
    uint8_t* pCursor = aui8Payload;
    writeFLData(*pData, &pCursor, nullptr);
    return writeBytes(pPL, pPL->recordFile, aui8Payload, PL_FL_DATA_SIZE);
}

// Serialises the previous version and then the new one into a buffer, since the length has to be
// known before the headers are written. Both versions land in one payload, with the previous one
// first.
int vpPLRecordDBVersionChange(PL* pPL, const VPDBVersion* pPrevious, const VPDBVersion* pNew)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    RawMemBuffer buffer;
    int rc = buffer.Create(&pPL->utilities, 1, kDBChangeStart);
    if (rc < 0) {
        return VP_ERR_TRACE(hErr, rc, kTxtBufferCreateFailed);
    }
    (void)vpPLDBVersionWrite(pPrevious, &buffer);
    (void)vpPLDBVersionWrite(pNew, &buffer);
    const uint16_t n = static_cast<uint16_t>(buffer.GetWritePosition());
    rc = vpPLRecordDBChange(pPL, pPL->recordFile, PL_RECORD_DB_CHANGE, n);
    if (rc < 0) {
        (void)buffer.Free();
        return VP_ERR_TRACE(hErr, rc, kTxtRecordDBChange);
    }
    // The block belongs to the buffer, so it is written out before Free, and the result is held in
    // rc until the buffer has been released.
    rc = writeBytes(pPL, pPL->recordFile, buffer.GetBlock(), n);
    (void)buffer.Free();
    return rc;
}

// Reads one marker and leaves the cursor at the end of the block, also when the block is too short
// or of a wrong kind, so that reading can go on with the next one. A time stamp of 0 is replaced
// by the cycle time plus kReplayStep: a cycle time of 5000 gives 6000. The outputs are written
// only on success.
int vpPLReadFilePLMarker(PL* pPL, const uint8_t** ppCursor, uint16_t ui16Length, uint8_t ui8Swap,
                         uint32_t* pTimeStamp, int32_t* pGpsTime)
{
    if (!vpIsPL(pPL)) {
        return badSignature(pPL);
    }
    utErrList_o* hErr = pPL->utilities.hErrList;
    UtSemGuard lock(pPL->utilities.hSem, hErr, kTxtLock, kTxtUnlock);
    if (lock.failed()) {
        return lock.code();
    }
    // Checked before any field is read, as the three reads would otherwise run past the end of the
    // block.
    if (ui16Length < PL_MARKER_SIZE) {
        *ppCursor += ui16Length;
        return VP_ERR_FAIL(hErr, VP_ERR_FILE, kTxtShortMarker);
    }
    uint8_t ui8Kind = 0;
    uint32_t ui32Stamp = 0;
    uint32_t ui32Gps = 0;
    vpReadUint8(&ui8Kind, ppCursor, ui8Swap);
    vpReadUint32(&ui32Stamp, ppCursor, ui8Swap);
    vpReadUint32(&ui32Gps, ppCursor, ui8Swap);
    *ppCursor += ui16Length - PL_MARKER_SIZE;
    // The kind is tested only after the cursor has passed any extra bytes, so a rejected marker is
    // skipped as a whole.
    if (ui8Kind != 0) {
        (void)lock.release(0);
        return VP_ERR_FAIL(hErr, VP_ERR_SIG_PL, kTxtBadMarker);
    }
    *pTimeStamp = ui32Stamp != 0 ? ui32Stamp : pPL->cycleTime + kReplayStep;
    *pGpsTime = static_cast<int32_t>(ui32Gps);
    return lock.release(0);
}

// Compares the block with the sync pattern byte by byte and returns 0 only for a complete match, 1
// otherwise. The cursor advances by the bytes compared: on a mismatch it stands just behind the
// differing byte, and bytes beyond the pattern are left unread.
int vpPLReadSyncFrame(PL* pPL, const uint8_t** ppCursor, uint16_t ui16Length, uint8_t)
{
    if (!vpIsPL(pPL)) {
        return 1;
    }
    UtSemGuard lock(pPL->utilities.hSem, pPL->utilities.hErrList, kTxtLock, kTxtUnlock);
    uint16_t i = 0;
    while (i < PL_SYNC_FRAME_SIZE && i < ui16Length) {
        const uint8_t b = **ppCursor;
        ++*ppCursor;
        ++i;
        // The index has already been advanced, so the byte just read belongs to i - 1.
        if (b != PL_SYNC_PATTERN[i - 1]) {
            (void)lock.release(0);
            return 1;
        }
    }
    (void)lock.release(0);
    // A block shorter than the pattern can match in all its bytes and still ends here with 1.
    return i == PL_SYNC_FRAME_SIZE ? 0 : 1;
}

// Checks the nested record of a DB change block without applying it to the PL. The block pointer
// is passed by value, so moving on to the next block is up to the caller. Kinds other than a
// fusion-layer sample are passed over without an error.
int vpPLReadDBChange(PL* pPL, const uint8_t* pBlock, uint8_t ui8Swap, uint16_t ui16Length)
{
    if (!vpIsPL(pPL)) {
        return badSignature(pPL);
    }
    utErrList_o* hErr = pPL->utilities.hErrList;
    UtSemGuard lock(pPL->utilities.hSem, hErr, kTxtLock, kTxtUnlock);
    if (lock.failed()) {
        return lock.code();
    }
    if (pBlock == nullptr || ui16Length < PL_RECORD_HEADER_SIZE) {
        (void)lock.release(0);
        return VP_ERR_FAIL(hErr, VP_ERR_FILE, VP_TXT_READ_HEADER_FAILED);
    }
    VPHeader nested{};
    (void)vpMemReadHeader(pBlock, &nested, ui8Swap);
    // The length test above keeps this unsigned difference from wrapping around.
    const uint32_t ui32Available = ui16Length - PL_RECORD_HEADER_SIZE;
    if (nested.ui8Type == PL_RECORD_FL_DATA && nested.ui16Length > 2 && ui32Available >= PL_FL_DATA_SIZE) {
        VPPayloadReader reader(pBlock + PL_RECORD_HEADER_SIZE, ui32Available, ui8Swap);
        uint8_t aui8Sample[PL_FL_DATA_SIZE];
        reader.Bytes(aui8Sample, PL_FL_DATA_SIZE);  // the sample is not replayed
    }
    return lock.release(0);
}

// Returns a distance, not a yes or no: how far the best candidate lies from the GNSS position of
// the current sample. VP_INVALID_VALUE stands for no GNSS time, an invalid position, or a best
// candidate that cannot be fetched or has a negative probability.
int32_t vpPLIsPositionPlausible(PL* pPL)
{
    const PLFLData& d = pPL->flData;
    if (d.gpsTime == 0 || vpplIsPositionValid(&d.gps, 1) == 0) {
        return VP_INVALID_VALUE;
    }
    VPCandidate best;
    if (vpPLGetCandidate(pPL, 1, &best) < 0 || best.Probability < 0) {
        return VP_INVALID_VALUE;
    }
    const VPFixedLonLat_t p{best.position[0], best.position[1]};
    const VPFixedLonLat_t g{d.gps.i32Lon, d.gps.i32Lat};
    return static_cast<int32_t>(vpGeoDistanceLonLat(&p, &g));
}

// Looks for a candidate on the best one's segment that lies nearer to the GNSS position and
// returns how far ahead of the best one it is. The output is written only for a positive
// correction, so the caller has to initialise it.
int vpplComputeDistanceCorrection(PL* pPL, const FLPositionInfo* pGps, int32_t* pDistCorr)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    if (pDistCorr == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, kTxtCorrNull);
    }
    // Cleared ahead of the early returns so that the flag of an earlier cycle does not survive a
    // cycle without a correction.
    pPL->distanceCorrection[PL_CORR_GPS_BEYOND] = 0;
    const PLOutCandidate* pBest = nullptr;
    const int rc = candidateOne(pPL, &pBest);
    if (rc < 0) {
        return rc;
    }
    const PLOutCandidate& b = *pBest;
    // Corrections are limited to forward driving from 1 to 1500 cm/s, which is 54 km/h, with the
    // best candidate in state 1.
    if (b.Probability < 0 || b.state != 1 || b.speedFromFL < 1 || b.speedFromFL > kMaxCorrectionSpeed) {
        return 0;
    }
    const double dVarLat = pGps->adCovariance[0];
    // A variance of -1 means that there is none. The negated comparison also rejects a NaN, which
    // the root of any other negative variance would give.
    if (dVarLat == -1.0 || !(std::sqrt(dVarLat) * kFixedToMetres < kMaxGpsSigma)) {
        return 0;
    }
    const VPFixedLonLat_t g{pGps->i32Lon, pGps->i32Lat};
    const uint32_t a = distanceTo(b, g);
    if (a < static_cast<uint32_t>(pPL->distCorrectThreshold)) {
        return 0;
    }
    const PLOutCandidate* pNearest = nullptr;
    // Starting from the best candidate's own distance means that only a strictly nearer candidate
    // can replace it. Among equally near ones the first in the list wins.
    uint32_t ui32Nearest = a;
    for (int32_t i = 2; i <= PL_CANDIDATE_COUNT; ++i) {
        const PLOutCandidate* c = vpplCandidateAt(pPL, i);
        if (c == nullptr) {
            return VP_ERR_FAIL(hErr, VP_ERR_VALUE, VP_TXT_GET_ITEM_FAILED);
        }
        // Distances from the left node can be subtracted only on one segment, hence the test for
        // the same segment and direction. Candidates whose distance exceeds the segment length are
        // left out too.
        if (c->Probability <= 0 || c->state != 1 || c->segmentID != b.segmentID || c->Direction != b.Direction ||
            c->DistFromLeftNode > c->segmentLength || c->slotKind == 2) {
            continue;
        }
        const uint32_t d = distanceTo(*c, g);
        if (d < ui32Nearest) {
            ui32Nearest = d;
            pNearest = c;
        }
    }
    if (pNearest == nullptr) {
        return 0;
    }
    // Set to 1 when even the nearest candidate is at least the threshold away from the GNSS
    // position. The correction is still computed in that case.
    pPL->distanceCorrection[PL_CORR_GPS_BEYOND] =
        ui32Nearest >= static_cast<uint32_t>(pPL->distCorrectThreshold) ? 1 : 0;
    int32_t corr = 0;
    // Direction 0 runs away from the left node and direction 1 towards it, so the difference is
    // turned to be positive when the nearer candidate lies ahead. With the best at 2000 and the
    // other at 2600, direction 0 gives 600 and direction 1 gives -600.
    if (b.Direction == 0) {
        corr = pNearest->DistFromLeftNode - b.DistFromLeftNode;
    } else if (b.Direction == 1) {
        corr = b.DistFromLeftNode - pNearest->DistFromLeftNode;
    }
    // Only a forward shift is passed on; a nearer candidate behind the best one leaves the output
    // as it was.
    if (corr > 0) {
        *pDistCorr = corr;
    }
    return 0;
}

// Applies only where typeA or typeC of the best segment is non-zero, and draws the position back
// to the DR matched distance. The output is 0 in all other cases, since correctionStart clears it
// first.
int vpplComputeDistanceCorrectionRoundAbout(PL* pPL, int32_t* pDistCorr)
{
    const PLOutCandidate* pBest = nullptr;
    const int rc = correctionStart(pPL, pDistCorr, &pBest);
    if (rc < 0) {
        return rc;
    }
    const PLOutCandidate& b = *pBest;
    if (b.state != 1 || b.segment == nullptr || (b.segment->typeA == 0 && b.segment->typeC == 0)) {
        return 0;
    }
    const int32_t m = drMatchedDistance(b);
    if (m == VP_INVALID_VALUE) {
        return 0;
    }
    const int32_t a = b.DistFromLeftNode - m;
    // Differences up to 150 cm are tolerated. A position at 1000 with a DR matched distance of 700
    // gives a = 300, hence -300 (back) in direction 0 and 300 (ahead) in direction 1, where the
    // distance from the left node shrinks while driving.
    if (std::abs(a) > kRoundaboutSlack) {
        *pDistCorr = b.Direction == 0 ? -a : (b.Direction == 1 ? a : 0);
    }
    return 0;
}

int vpplComputeDistanceCorrectionOnLink(PL* pPL, int32_t* pDistCorr)
{
    const PLOutCandidate* pBest = nullptr;
    const int rc = correctionStart(pPL, pDistCorr, &pBest);
    if (rc < 0) {
        return rc;
    }
    // The computation takes its inputs as arguments, so it also works on a candidate and a sample
    // that are not held in a PL.
    return vpplDistanceCorrectionOnLink(pBest, pPL->onOffRoad.DistanceOnRoad, &pPL->flData, pDistCorr);
}

// Corrects towards the DR matched distance on an ordinary link. A null candidate or segment, or a
// failed condition, yields a correction of 0 and still returns 0, so the return value does not
// tell whether a correction was made. pData must not be null once the conditions hold.
int vpplDistanceCorrectionOnLink(const PLOutCandidate* pBest, int32_t i32OnRoadDistance, const PLFLData* pData,
                                 int32_t* pDistCorr)
{
    *pDistCorr = 0;
    if (pBest == nullptr || pBest->state != 1 || pBest->segment == nullptr) {
        return 0;
    }
    const PLOutCandidate& b = *pBest;
    const PLSegment& s = *b.segment;
    // Number of successors at the node being driven towards: the right one in direction 0, the
    // left one in direction 1. It stays -1 for any other direction and then cannot meet the test
    // for 2 below.
    int32_t k = -1;
    if (b.Direction == 0) {
        k = s.succCount[PL_NODE_RIGHT];
    } else if (b.Direction == 1) {
        k = s.succCount[PL_NODE_LEFT];
    }
    const int32_t m = drMatchedDistance(b);
    if (m == VP_INVALID_VALUE) {
        return 0;
    }
    const int32_t e = b.DistFromLeftNode - m;
    // All conditions must hold together. The last one keeps the correction away from the right end
    // of the segment, unless exactly two successors lie ahead. At 9600 on a segment of length
    // 10000 only 400 remain, so a correction there needs k == 2.
    if (!(std::abs(e) > kOnLinkMinError && b.DistFromLeftNode > kOnLinkMinAlong && i32OnRoadDistance > kOnLinkMinOnRoad &&
          (k == 2 || s.length - b.DistFromLeftNode > kOnLinkMinToEnd))) {
        return 0;
    }
    // The sign follows the roundabout correction: positive moves ahead in the driving direction,
    // negative moves back.
    const int32_t e2 = b.Direction == 0 ? -e : (b.Direction == 1 ? e : 0);
    // The size of the correction depends on the distance driven in this cycle, so without a valid
    // one the output stays 0.
    if (pData->distValid == 0 || pData->dist == VP_INVALID_VALUE) {
        return 0;
    }
    // The driven distance is negative in reverse, so its magnitude is used and the sign comes from
    // e2. With e2 = 600 a cycle of 1300 applies the full 600, being more than twice as long, while
    // a cycle of 300 applies 300 and leaves the rest to later cycles.
    const int32_t f = std::abs(pData->dist);
    *pDistCorr = f > std::abs(2 * e2) ? e2 : signOf(e2) * f;
    return 0;
}
