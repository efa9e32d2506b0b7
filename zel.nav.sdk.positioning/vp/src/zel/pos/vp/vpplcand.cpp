// VPCandidate: reading the candidate list, the candidate spread, and block 17 of the record file
// with its three older formats.
#include "zel/pos/vp/vpplcand.h"

#include <cmath>
#include <cstring>

#include "utio.h"
#include "utlist.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/sysutils/utsemguard.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vpfileblock.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpplsegment.h"
#include "zel/pos/vp/vpsignatures.h"

namespace {

constexpr uint8_t kFormatCurrent = 20;
constexpr uint8_t kFormatOne = 1;
constexpr uint8_t kFormatZero = 0;
constexpr uint8_t kFormatTwo = 2;
constexpr uint16_t kVersionWithDomain = 256;  // files above this carry the full identifier
constexpr uint16_t kVersionFormat2Word = 254;
// Headings are held in 1/1000 degree, so a heading of 90000 becomes 1.5708 rad.
constexpr float kHeadingToRad = 1.7453293e-5f;
constexpr float kHalfLaneFixed = 13.47472926f;  // 15 m in 1e-5 degree of latitude
constexpr float kTinyConversion = 1.1920929e-7f;
const char* const kTxtGetExit = "vpPLGetCandidate ErrorExit";
const char* const kTxtRecordExit = "vpPLRecordBestCandidate ErrorExit";

// Positions in the list count from 1. A failed lookup comes back as null, so callers test the
// pointer and not a result code.
PLOutCandidate* entryAt(utList_o* hList, int32_t i)
{
    void* p = nullptr;
    return utListTryGetItem(hList, i, &p) < 0 ? nullptr : static_cast<PLOutCandidate*>(p);
}

// Copies one list entry by value. The length and the two flags depend on the entry's segment, so
// without one they fall back to 0, 1 and 0 and the null pointer is never followed.
void copyEntry(const PLOutCandidate& e, VPCandidate* c)
{
    c->position[0] = e.outputPosition[0];
    c->position[1] = e.outputPosition[1];
    c->state = e.state;
    c->HeadingFromFL = e.HeadingFromFL;
    c->speedFromFL = e.speedFromFL;
    c->DistanceFromFL = e.DistanceFromFL;
    c->Probability = e.Probability;
    c->travelValue = e.travelValue;
    c->segmentID = e.segmentID;
    c->DistFromLeftNode = e.DistFromLeftNode;
    c->Direction = e.Direction;
    c->HeadingFromSegment = e.HeadingFromSegment;
    c->bGeoPositionValid = e.drPosValid;
    c->slotKind = e.slotKind;
    c->segmentLength = e.segment != nullptr ? e.segmentLength : 0;
    c->slot = e.slot;
    c->segmentFlagA = e.segment != nullptr ? e.segment->node1IsLinkStart : 1;
    c->segmentFlagB = e.segment != nullptr ? e.segment->flag12 : 0;
}

// A reader of one block payload that never reads past its end.
class BlockReader {
public:
    // The 16-bit length is widened to 32 bits, so position plus read size in fits() is compared
    // without wrapping at 65535.
    BlockReader(const uint8_t* pData, uint16_t length, uint8_t swap) : m_p(pData), m_n(length), m_swap(swap) {}

    uint32_t at() const { return m_pos; }
    void seek(uint32_t pos) { m_pos = pos; }
    bool ok() const { return !m_short; }

    uint8_t u8()
    {
        uint8_t v = 0;
        read(&v, 1, vpReadUint8);
        return v;
    }
    uint16_t u16()
    {
        uint16_t v = 0;
        read(&v, 2, vpReadUint16);
        return v;
    }
    uint32_t u32()
    {
        uint32_t v = 0;
        read(&v, 4, vpReadUint32);
        return v;
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    uint64_t u64()
    {
        uint64_t v = 0;
        read(&v, 8, vpReadUint64);
        return v;
    }
    void skip(uint32_t n)
    {
        if (!fits(n)) {
            return;
        }
        m_pos += n;
    }
    // Identifier words: stored as host-order words of the identifier bytes.
    void idWords(uint8_t* pBytes, uint32_t n)
    {
        // Each word passes through the swap of u32() and is then stored in host order, the same
        // byte layout that vpPLEncodeBestCandidate copies out of memory.
        for (uint32_t i = 0; i + 4 <= n; i += 4) {
            const uint32_t w = u32();
            std::memcpy(pBytes + i, &w, 4);
        }
        // A 6-byte link id is one 32-bit word at offset 0 and one 16-bit word at offset 4. The
        // halves must be read at these widths, because swapping works per word.
        if (n % 4 == 2) {
            const uint16_t w = u16();
            std::memcpy(pBytes + n - 2, &w, 2);
        }
    }

private:
    // The short flag is sticky: after the first read that does not fit, every later read returns 0
    // and the position stops advancing. Decoders can therefore read straight through and test ok()
    // once at the end. With 54 bytes, a 4-byte read at position 52 would end at 56 and sets the
    // flag.
    bool fits(uint32_t n)
    {
        if (m_short || m_pos + n > m_n) {
            m_short = true;
            return false;
        }
        return true;
    }
    template <class T, class F>
    void read(T* pValue, uint32_t n, F f)
    {
        if (!fits(n)) {
            return;
        }
        // The read function gets the address of a local cursor, and the reader's own position
        // moves by n whatever happens to that cursor.
        const uint8_t* cursor = m_p + m_pos;
        f(pValue, &cursor, m_swap, nullptr);
        m_pos += n;
    }

    const uint8_t* m_p;
    uint32_t m_n;
    uint8_t m_swap;
    uint32_t m_pos = 0;
    bool m_short = false;
};

// The bytes consumed depend on the version: 10 skipped bytes and an empty id up to version 256,
// above it 9 bytes, or 15 when the domain is valid. The domain has to be read first because its
// validity decides whether link bytes follow.
void readIdentifier(BlockReader& r, uint16_t version, VPDBId* pId)
{
    *pId = VPDBId();
    if (version <= kVersionWithDomain) {
        r.skip(PL_CAND_LEGACY_ID_BYTES);
        return;
    }
    VPDBId id;
    r.idWords(id.domainId.data(), PL_CAND_DOMAIN_BYTES);
    id.domainId.data()[PL_CAND_DOMAIN_BYTES] = r.u8();
    if (id.domainId.isValid()) {
        r.idWords(id.linkId.data(), PL_CAND_LINK_BYTES);
    }
    *pId = id;
}

void readTail(BlockReader& r, VPCandidate* c, bool bSpeed)
{
    c->position[0] = r.i32();
    c->position[1] = r.i32();
    c->HeadingFromSegment = r.i32();
    c->HeadingFromFL = r.i32();
    c->DistanceFromFL = r.i32();
    // Formats 0 and 1 hold no speed. The field is set to the invalid value so that the speed of
    // the previously recorded candidate does not survive in it.
    c->speedFromFL = bSpeed ? r.i32() : VP_INVALID_VALUE;
}

// Format 2: the place of DistFromLeftNode and Direction depends on the file version.
bool readFormat2(BlockReader& r, uint16_t version, VPCandidate* c)
{
    const uint32_t idStart = r.at();
    readIdentifier(r, version, &c->segmentID);
    const uint32_t idBytes = r.at() - idStart;
    if (version > kVersionFormat2Word) {
        (void)r.u16();
        r.seek(idStart);
    } else if (idBytes > PL_CAND_DOMAIN_BYTES) {
        // Up to version 254 the distance starts 8 bytes after the identifier start, while the
        // legacy skip consumed 10. With the identifier at 3 the reader stands at 13 and goes back
        // to 11.
        r.seek(r.at() - 2);
    }
    c->DistFromLeftNode = r.i32();
    c->Direction = r.u8();
    if (version <= kVersionFormat2Word && idBytes <= PL_CAND_DOMAIN_BYTES && c->Direction > 2) {
        r.seek(idStart + PL_CAND_DOMAIN_BYTES);
        c->DistFromLeftNode = r.i32();
        c->Direction = r.u8();
        if (c->Direction > 2) {
            vpPLCandidateInit(c);
            return false;
        }
    }
    c->Probability = r.i32();
    readTail(r, c, true);
    return true;
}

void put8(uint8_t*& p, uint8_t v)
{
    *p++ = v;
}
// Writes in host byte order and moves the caller's pointer on. The copy goes through memcpy
// because the fields follow single bytes and are not aligned.
void put32(uint8_t*& p, int32_t v)
{
    std::memcpy(p, &v, 4);
    p += 4;
}

}  // namespace

void vpPLCandidateInit(VPCandidate* c)
{
    // The assignment below would reset the probability to -1, so it is saved first and put back
    // last.
    const int32_t prob = c->Probability;
    *c = VPCandidate();
    vpPLSlotPosInit(&c->slot, 0);
    c->Probability = prob;
}

// A position outside the list is not an error: the caller gets 0 and an initial record with
// probability -1. Callers tell an empty place from a candidate by that probability.
int vpPLGetCandidate(PL* pPL, int32_t n, VPCandidate* pCandidate)
{
    if (pPL == nullptr || pPL->GetSignature() != VP_SIG_PL) {
        return VP_ERR_SET(pPL != nullptr ? pPL->utilities.hErrList : nullptr, UT_ERR_SEV_WARNING, VP_ERR_SIG_PL,
                          "Bad Signature");
    }
    utErrList_o* hErr = pPL->utilities.hErrList;
    if (pCandidate == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, "pVPCandidate is NULL");
    }
    // The list and the DR data are read under this lock, and each later return hands its code
    // through lock.release().
    UtSemGuard lock(pPL->utilities.hSem, hErr, VP_TXT_LOCK_FAILED, VP_TXT_UNLOCK_FAILED);
    if (lock.failed()) {
        return lock.code();
    }
    const int32_t size = pPL->hPOCandidates != nullptr ? utListSize(pPL->hPOCandidates) : 0;
    if (size < 0) {
        return lock.release(VP_ERR_TRACE(hErr, size, kTxtGetExit));
    }
    const PLOutCandidate* e = n >= 1 && n <= size ? entryAt(pPL->hPOCandidates, n) : nullptr;
    if (e == nullptr) {
        vpPLCandidateInit(pCandidate);
        pCandidate->Probability = -1;
        pCandidate->bGeoPositionValid = 0;
        return lock.release(0);
    }
    copyEntry(*e, pCandidate);
    const PLFLData& fl = pPL->flData;
    // A best entry with negative probability has no usable match, so the valid DR position
    // replaces the list position. Entries from 2 on keep their own position.
    if (fl.drPosValid != 0 && n == 1 && e->Probability < 0) {
        pCandidate->position[0] = fl.drPosCopy[0];
        pCandidate->position[1] = fl.drPosCopy[1];
    }
    // A mismatch is only entered in the error list; the call goes on and still returns the
    // candidate.
    if (pCandidate->bGeoPositionValid != fl.drPosValid) {
        (void)VP_ERR_FAIL(hErr, VP_ERR_ID, "geoValid != pVPCandidate->bGeoPositionValid");
    }
    // The state is cleared after the copy, so it cannot stay set for an entry with negative
    // probability, with direction 2 or without a valid domain id.
    if (e->Probability < 0 || e->Direction == 2 || !pCandidate->segmentID.domainId.isValid()) {
        pCandidate->state = 0;
    }
    return lock.release(0);
}

// Each candidate counts as two points, one half lane to either side, and the result is the
// probability-weighted second moment of these points around the first candidate. For a lone
// candidate with heading 0 and cosLat 0.5, a is 13 and b is 0, which gives latSpread 0, cross 0
// and lonSpread 169 / 0.25 = 676.
int calcPOCandListAvgPosition(PL* pPL)
{
    PLCandidateSpread& sp = pPL->candSpread;
    // Cleared before anything else, so each early return leaves the spread marked invalid. Only
    // the last step sets it again.
    sp.valid = 0;
    if (pPL->hPOCandidates == nullptr) {
        return VP_ERR_FAIL(pPL->utilities.hErrList, VP_ERR_VALUE, "hPOCandidates is NULL");
    }
    const int32_t size = utListSize(pPL->hPOCandidates);
    if (size <= 0) {
        return 0;
    }
    int32_t m = 0;
    int64_t S = 0;
    while (m < size) {
        const PLOutCandidate* e = entryAt(pPL->hPOCandidates, m + 1);
        // Only the unbroken run of positive entries at the head counts; a positive entry behind a
        // non-positive one is ignored. This also keeps S above zero whenever m is above zero.
        if (e == nullptr || e->Probability <= 0) {
            break;
        }
        S += e->Probability;
        ++m;
    }
    // A single candidate yields a spread only while on the road; otherwise the three values are
    // set to -1 and the call still succeeds.
    if (m == 0 || (m == 1 && !vpPLOnRoad(pPL->onOffRoad))) {
        sp.latSpread = sp.cross = sp.lonSpread = -1.0f;
        return 0;
    }
    const float c = pPL->cosLat;
    const PLOutCandidate* first = entryAt(pPL->hPOCandidates, 1);
    float lat = 0.0f;
    float lon = 0.0f;
    float cross = 0.0f;
    // The loop above has already found entries 1 to m, so they are used here without a null test.
    for (int32_t i = 1; i <= m; ++i) {
        const PLOutCandidate* e = entryAt(pPL->hPOCandidates, i);
        const float h = static_cast<float>(e->HeadingFromSegment) * kHeadingToRad;
        const auto dy = static_cast<float>(e->position[1] - first->position[1]);
        // Longitude differences are shrunk by the cosine of the latitude, so both axes share one
        // length scale while the half lane is added.
        const auto dx = std::trunc(static_cast<float>(e->position[0] - first->position[0]) * c);
        const float a = std::trunc(static_cast<float>(vpCos(h)) * kHalfLaneFixed);
        const float b = std::trunc(static_cast<float>(vpSin(h)) * kHalfLaneFixed);
        // The factor 2 accounts for the two points per candidate. Probabilities 60 and 20 give
        // weights 0.375 and 0.125, which sum to 1 over all four points.
        const float w = static_cast<float>(e->Probability) / (2.0f * static_cast<float>(S));
        lat += w * ((dy - b) * (dy - b) + (dy + b) * (dy + b));
        lon += w * ((dx + a) * (dx + a) + (dx - a) * (dx - a));
        cross += w * ((dx + a) * (dy - b) + (dx - a) * (dy + b));
    }
    // Must stay ahead of the divisions below, which would blow up near the poles where the cosine
    // approaches zero.
    if (std::fabs(c) <= kTinyConversion) {
        return VP_ERR_SET(pPL->utilities.hErrList, UT_ERR_SEV_ERROR, VP_ERR_CALC, "rConversion == 0");
    }
    sp.latSpread = lat;
    // Takes the results back to longitude units: the mixed term holds one scaled longitude factor,
    // the longitude term two.
    sp.cross = cross / c;
    sp.lonSpread = lon / (c * c);
    sp.valid = 1;
    return 0;
}

// The buffer must hold PL_BEST_CANDIDATE_LINK_SIZE bytes. The fixed part takes 45 bytes and the
// domain 9, giving 54, and a valid domain adds 6 link bytes to make 60. Field order and widths
// must match the format 20 branch of vpPLReadBestCandidate.
uint16_t vpPLEncodeBestCandidate(const VPCandidate& c, uint8_t* pBuffer)
{
    uint8_t* p = pBuffer;
    put8(p, kFormatCurrent);
    put8(p, static_cast<uint8_t>(c.state));
    put8(p, static_cast<uint8_t>(c.travelValue));
    put32(p, c.DistFromLeftNode);
    put8(p, static_cast<uint8_t>(c.Direction));
    put32(p, c.Probability);
    put32(p, c.position[0]);
    put32(p, c.position[1]);
    // This zero byte and the repeated position form the 9 bytes that the reader skips.
    put8(p, 0);
    put32(p, c.position[0]);
    put32(p, c.position[1]);
    put32(p, c.HeadingFromSegment);
    put32(p, c.HeadingFromFL);
    put32(p, c.DistanceFromFL);
    put32(p, c.speedFromFL);
    std::memcpy(p, c.segmentID.domainId.data(), PL_CAND_DOMAIN_BYTES + 1);
    p += PL_CAND_DOMAIN_BYTES + 1;
    if (c.segmentID.domainId.isValid()) {
        std::memcpy(p, c.segmentID.linkId.data(), PL_CAND_LINK_BYTES);
        p += PL_CAND_LINK_BYTES;
    }
    return static_cast<uint16_t>(p - pBuffer);
}

int vpPLRecordBestCandidate(PL* pPL)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    UtSemGuard lock(pPL->utilities.hSem, hErr, VP_TXT_LOCK_FAILED, VP_TXT_UNLOCK_FAILED);
    if (lock.failed()) {
        return lock.code();
    }
    if (pPL->recordFile == nullptr) {
        return lock.release(0);
    }
    VPCandidate c;
    vpPLCandidateInit(&c);
    // Without a first entry the initial record is still written, with probability -1. The state
    // goes out as the list has it, without the clearing done in vpPLGetCandidate.
    if (const PLOutCandidate* e = entryAt(pPL->hPOCandidates, 1)) {
        copyEntry(*e, &c);
        if (pPL->flData.drPosValid != 0 && e->Probability < 0) {
            c.position[0] = pPL->flData.drPosCopy[0];
            c.position[1] = pPL->flData.drPosCopy[1];
        }
    }
    uint8_t payload[PL_BEST_CANDIDATE_LINK_SIZE] = {};
    const uint16_t n = vpPLEncodeBestCandidate(c, payload);
    // The header carries the payload length, so the payload is encoded before it and written after
    // it.
    int iResult = vpFileWriteHeader(hErr, pPL->recordFile, VP_BLOCK_PL_BEST_CANDIDATE, 0, n);
    if (iResult >= 0) {
        const int32_t i32Written = utIOWriteBlock(pPL->recordFile, payload, n, 1);
        // A negative result is passed on as it is, while zero blocks written is turned into a file
        // error.
        iResult = i32Written < 0 ? i32Written : (i32Written == 0 ? VP_ERR_FAIL(hErr, VP_ERR_FILE, "Cannot write file") : 0);
    }
    if (iResult < 0) {
        iResult = VP_ERR_TRACE(hErr, iResult, kTxtRecordExit);
    }
    return lock.release(iResult);
}

int vpPLReadBestCandidate(PL* pPL, const uint8_t* pData, uint16_t ui16Length, uint16_t ui16Version, uint8_t ui8Swap)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    if (pData == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, "pData");
    }
    UtSemGuard lock(pPL->utilities.hSem, hErr, VP_TXT_LOCK_FAILED, VP_TXT_UNLOCK_FAILED);
    if (lock.failed()) {
        return lock.code();
    }
    BlockReader r(pData, ui16Length, ui8Swap);
    // Decoding works on a copy of the last candidate. Fields that no format carries, such as the
    // slot and the segment length, keep their earlier values, and a short block leaves the
    // recorded candidate untouched.
    VPCandidate c = pPL->lastCandidate;
    const uint8_t format = r.u8();
    bool bRead = true;
    if (format == kFormatCurrent || format == kFormatOne || format == kFormatZero || format == kFormatTwo) {
        c.state = r.u8();
        c.travelValue = r.u8();
    }
    switch (format) {
    case kFormatCurrent:
        c.DistFromLeftNode = r.i32();
        c.Direction = r.u8();
        c.Probability = r.i32();
        c.position[0] = r.i32();
        c.position[1] = r.i32();
        r.skip(9);
        c.HeadingFromSegment = r.i32();
        c.HeadingFromFL = r.i32();
        c.DistanceFromFL = r.i32();
        c.speedFromFL = r.i32();
        readIdentifier(r, ui16Version, &c.segmentID);
        break;
    case kFormatOne:
    case kFormatZero:
        readIdentifier(r, ui16Version, &c.segmentID);
        c.DistFromLeftNode = r.i32();
        c.Direction = r.u8();
        // Format 0 stores the probability in 64 bits and only the low half is used:
        // 0x0000000100000032 gives 50. Format 1 differs only in storing 32 bits.
        c.Probability = format == kFormatOne ? r.i32() : static_cast<int32_t>(r.u64() & 0xFFFFFFFFu);
        readTail(r, &c, false);
        break;
    case kFormatTwo:
        bRead = readFormat2(r, ui16Version, &c);
        break;
    // An unknown format is passed over: the call returns 0 and the recorded candidate stays as it
    // was.
    default:
        bRead = false;
        break;
    }
    if (!r.ok()) {
        return lock.release(VP_ERR_FAIL(hErr, VP_ERR_FILE, "vpPLReadBestCandidate block too short"));
    }
    if (bRead || format == kFormatTwo) {
        pPL->lastCandidate = c;
    }
    return lock.release(0);
}

// The whole record is copied under the lock, so a block being stored by vpPLReadBestCandidate is
// never seen half written.
int GetRecordedBestCandidate(PL* pPL, VPCandidate* pCandidate)
{
    UtSemGuard lock(pPL->utilities.hSem, pPL->utilities.hErrList, VP_TXT_LOCK_FAILED, VP_TXT_UNLOCK_FAILED);
    if (lock.failed()) {
        return lock.code();
    }
    *pCandidate = pPL->lastCandidate;
    return lock.release(0);
}
