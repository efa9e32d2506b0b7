// VPGPS: the GNSS sensor object: its ring of variable-size records with the wrap and overflow
// markers, the walk over it, the frame forms of the five record kinds and the reader of the
// twelve frame kinds with the time-of-week rule of older record files.
#include "zel/pos/vp/vpgps.h"
#include "zel/pos/vp/vptexts.h"

#include <cstring>

namespace {

const char* const kTxtInvalidType = "Invalid GPSmsg type";
const char* const kTxtInvalidWriteType = "Invalid GPSMSsgType";
const char* const kTxtShortFrame = "frame shorter than its count";
const char* const kTxtNullRecord = "ppRetMsg NULL";
const char* const kTxtWalkFailed = "vpGPSBufferVeskGetNext failed";
const char* const kTxtRewindFailed = "vpBufferRewindVeskMsg failed";
const char* const kTxtRuntimeVersion = "Invalid GPS Runtime Version";

// Keeps the nine low bits of a DOP valid mask. A mask of 0x3FF read from a kind 5 or 10 frame
// becomes 0x1FF.
constexpr uint16_t kDopMaskBits = 0x1FF;
constexpr uint16_t kDopValueBit = 0x100;
constexpr uint32_t kMillisPerSecond = 1000;
// Frame size of one satellite entry: 4 + 4 + 2 + 1 bytes. It must match kSatEntry, because
// readSatellites steps over surplus entries by this number and a mismatch would misalign every
// record after them.
constexpr uint32_t kSatelliteEntryBytes = 11;

// ---- record kinds of the ring ----

struct TagRow {
    // One row per record kind that the ring can hold. structBytes is the size of the message
    // struct alone; the record header is added where a ring length is needed. frameKind is what
    // WriteRecord puts in front of the fields, so it has to name the read form whose layout equals
    // the written one.
    uint8_t tag;
    uint32_t structBytes;
    uint8_t frameKind;       // kind byte of the current frame form
    const char* nullText;    // store without a struct
    const char* readFailed;  // store failing in a frame read
};

const TagRow kTags[] = {
    {VP_GPS_TAG_DOP, sizeof(GPSDOPMsg_t), 11, "pGPSDOPMsg", "vpGPSNewDOP failed in file read"},
    {VP_GPS_TAG_POSITION, sizeof(GPSPositionMsg_t), 6, "pGPSPositionMsg", "vpGPSNewPosition failed in file read"},
    {VP_GPS_TAG_VELOCITY, sizeof(GPSVelocityMsg_t), 9, "pGPSVelocityMsg", "vpGPSNewVelocity failed in file read"},
    {VP_GPS_TAG_SATELLITES, sizeof(GPSSatMsg_t), 7, "pGPSSatMsg", "vpGPSNewSat failed in file read"},
    {VP_GPS_TAG_TIME, sizeof(GPSTimeMsg_t), 8, "pGPSTimeMsg", "vpGPSNewTime failed in file read"},
};

// Linear search by tag, so the order of kTags does not matter. A nullptr result is how the other
// methods recognise a tag that is not a record kind.
const TagRow* findTag(uint8_t ui8Tag)
{
    for (const TagRow& row : kTags) {
        if (row.tag == ui8Tag) {
            return &row;
        }
    }
    return nullptr;
}

// ---- frame forms ----

#define GPS_ELEMENT(S, array, i)                                                                        \
    VPFrameField                                                                                        \
    {                                                                                                   \
        static_cast<uint16_t>(offsetof(S, array) + (i) * sizeof(S::array[0])),                          \
            static_cast<uint8_t>(sizeof(S::array[0])), static_cast<uint8_t>(sizeof(S::array[0]))        \
    }
// The six values as separate fields in index order. All four DOP forms use this macro, so a change
// here also changes how the older frame kinds are read.
#define GPS_DOP_VALUES                                                                                  \
    GPS_ELEMENT(GPSDOPMsg_t, aui16Dop, 0), GPS_ELEMENT(GPSDOPMsg_t, aui16Dop, 1),                       \
        GPS_ELEMENT(GPSDOPMsg_t, aui16Dop, 2), GPS_ELEMENT(GPSDOPMsg_t, aui16Dop, 3),                   \
        GPS_ELEMENT(GPSDOPMsg_t, aui16Dop, 4), GPS_ELEMENT(GPSDOPMsg_t, aui16Dop, 5)
// Shared by the written velocity form and by kinds 4 and 9, so all three have to keep these five
// values in the same order.
#define GPS_VELOCITIES                                                                                  \
    GPS_ELEMENT(GPSVelocityMsg_t, ai32Velocity, 0), GPS_ELEMENT(GPSVelocityMsg_t, ai32Velocity, 1),     \
        GPS_ELEMENT(GPSVelocityMsg_t, ai32Velocity, 2), GPS_ELEMENT(GPSVelocityMsg_t, ai32Velocity, 3), \
        GPS_ELEMENT(GPSVelocityMsg_t, ai32Velocity, 4)
// Shared by the written position form and by kinds 1 and 6.
#define GPS_POSITION_VALUES                                                                             \
    VP_FRAME_FIELD(GPSPositionMsg_t, i32Longitude), VP_FRAME_FIELD(GPSPositionMsg_t, i32Latitude),      \
        VP_FRAME_FIELD(GPSPositionMsg_t, i32Altitude), VP_FRAME_FIELD(GPSPositionMsg_t, i32LongitudeFine), \
        VP_FRAME_FIELD(GPSPositionMsg_t, i32LatitudeFine), VP_FRAME_FIELD(GPSPositionMsg_t, i32Altitude2)

// Kind 11, the current DOP form, written and read.
const VPFrameField kDop11[] = {
    VP_FRAME_FIELD(GPSDOPMsg_t, ui32TimeStamp), VP_FRAME_FIELD(GPSDOPMsg_t, ui16ValidMask),
    VP_FRAME_FIELD(GPSDOPMsg_t, ui32CorrectedTime), VP_FRAME_FIELD(GPSDOPMsg_t, ui32Value),
    VP_FRAME_FIELD(GPSDOPMsg_t, ui8Value), GPS_DOP_VALUES,
    VP_FRAME_FIELD(GPSDOPMsg_t, ui32Status), VP_FRAME_FIELD_AS(GPSDOPMsg_t, ui32FixType, 1),
};
// Kind 10: like kind 11 but without the fix type at the end, which stays 0 in the cleared record.
const VPFrameField kDop10[] = {
    VP_FRAME_FIELD(GPSDOPMsg_t, ui32TimeStamp), VP_FRAME_FIELD(GPSDOPMsg_t, ui16ValidMask),
    VP_FRAME_FIELD(GPSDOPMsg_t, ui32CorrectedTime), VP_FRAME_FIELD(GPSDOPMsg_t, ui32Value),
    VP_FRAME_FIELD(GPSDOPMsg_t, ui8Value), GPS_DOP_VALUES, VP_FRAME_FIELD(GPSDOPMsg_t, ui32Status),
};
// Kind 5: the fields of kind 10 in the same order, with ui32Value given a size of 2.
const VPFrameField kDop5[] = {
    VP_FRAME_FIELD(GPSDOPMsg_t, ui32TimeStamp), VP_FRAME_FIELD(GPSDOPMsg_t, ui16ValidMask),
    VP_FRAME_FIELD(GPSDOPMsg_t, ui32CorrectedTime), VP_FRAME_FIELD_AS(GPSDOPMsg_t, ui32Value, 2),
    VP_FRAME_FIELD(GPSDOPMsg_t, ui8Value), GPS_DOP_VALUES, VP_FRAME_FIELD(GPSDOPMsg_t, ui32Status),
};
// Kind 0: carries neither a corrected time nor ui32Value, so both stay 0 in the cleared record.
const VPFrameField kDop0[] = {
    VP_FRAME_FIELD(GPSDOPMsg_t, ui32TimeStamp), VP_FRAME_FIELD_AS(GPSDOPMsg_t, ui16ValidMask, 1),
    VP_FRAME_FIELD(GPSDOPMsg_t, ui8Value), GPS_DOP_VALUES, VP_FRAME_FIELD(GPSDOPMsg_t, ui32Status),
};

// Position: the written form carries the milliseconds; kind 6 reads that value into the seconds
// field first (the time-of-week rule moves it), kind 1 carries seconds and no corrected time.
const VPFrameField kPositionWrite[] = {
    VP_FRAME_FIELD(GPSPositionMsg_t, ui32TimeStamp), VP_FRAME_FIELD(GPSPositionMsg_t, ui8ValidMask),
    VP_FRAME_FIELD(GPSPositionMsg_t, ui32CorrectedTime), GPS_POSITION_VALUES,
    VP_FRAME_FIELD(GPSPositionMsg_t, ui32TowMillis), VP_FRAME_FIELD(GPSPositionMsg_t, ui32Status),
};
// Must keep the field order of kPositionWrite, since written positions carry kind byte 6 and are
// read back through this table. Only the target of the time-of-week value differs.
const VPFrameField kPosition6[] = {
    VP_FRAME_FIELD(GPSPositionMsg_t, ui32TimeStamp), VP_FRAME_FIELD(GPSPositionMsg_t, ui8ValidMask),
    VP_FRAME_FIELD(GPSPositionMsg_t, ui32CorrectedTime), GPS_POSITION_VALUES,
    VP_FRAME_FIELD(GPSPositionMsg_t, ui32TowSeconds), VP_FRAME_FIELD(GPSPositionMsg_t, ui32Status),
};
const VPFrameField kPosition1[] = {
    VP_FRAME_FIELD(GPSPositionMsg_t, ui32TimeStamp), VP_FRAME_FIELD(GPSPositionMsg_t, ui8ValidMask),
    GPS_POSITION_VALUES, VP_FRAME_FIELD(GPSPositionMsg_t, ui32TowSeconds),
    VP_FRAME_FIELD(GPSPositionMsg_t, ui32Status),
};

// Written with kind byte 9 and read back through kVelocity9, so the two tables must change
// together. The written value is milliseconds, while the reader places it in the seconds field
// first.
const VPFrameField kVelocityWrite[] = {
    VP_FRAME_FIELD(GPSVelocityMsg_t, ui32TimeStamp), VP_FRAME_FIELD(GPSVelocityMsg_t, ui8ValidMask),
    VP_FRAME_FIELD(GPSVelocityMsg_t, ui32CorrectedTime), GPS_VELOCITIES,
    VP_FRAME_FIELD(GPSVelocityMsg_t, ui32TowMillis), VP_FRAME_FIELD(GPSVelocityMsg_t, ui32Status),
};
const VPFrameField kVelocity9[] = {
    VP_FRAME_FIELD(GPSVelocityMsg_t, ui32TimeStamp), VP_FRAME_FIELD(GPSVelocityMsg_t, ui8ValidMask),
    VP_FRAME_FIELD(GPSVelocityMsg_t, ui32CorrectedTime), GPS_VELOCITIES,
    VP_FRAME_FIELD(GPSVelocityMsg_t, ui32TowSeconds), VP_FRAME_FIELD(GPSVelocityMsg_t, ui32Status),
};
// Kind 4: no corrected time, and a time of week that stays in the seconds field; no time-of-week
// rule runs for it, so ui32TowMillis remains 0.
const VPFrameField kVelocity4[] = {
    VP_FRAME_FIELD(GPSVelocityMsg_t, ui32TimeStamp), VP_FRAME_FIELD(GPSVelocityMsg_t, ui8ValidMask),
    GPS_VELOCITIES, VP_FRAME_FIELD(GPSVelocityMsg_t, ui32TowSeconds),
    VP_FRAME_FIELD(GPSVelocityMsg_t, ui32Status),
};

// Written with kind byte 8 and read back through kTime8. The same pairing of milliseconds written
// and seconds field read applies as for position and velocity.
const VPFrameField kTimeWrite[] = {
    VP_FRAME_FIELD(GPSTimeMsg_t, ui32TimeStamp), VP_FRAME_FIELD(GPSTimeMsg_t, ui8ValidMask),
    VP_FRAME_FIELD(GPSTimeMsg_t, ui32CorrectedTime), VP_FRAME_FIELD(GPSTimeMsg_t, ui32TowMillis),
    VP_FRAME_FIELD(GPSTimeMsg_t, ui32Week), VP_FRAME_FIELD(GPSTimeMsg_t, ui32UtcOffset),
    VP_FRAME_FIELD(GPSTimeMsg_t, ui32Status),
};
const VPFrameField kTime8[] = {
    VP_FRAME_FIELD(GPSTimeMsg_t, ui32TimeStamp), VP_FRAME_FIELD(GPSTimeMsg_t, ui8ValidMask),
    VP_FRAME_FIELD(GPSTimeMsg_t, ui32CorrectedTime), VP_FRAME_FIELD(GPSTimeMsg_t, ui32TowSeconds),
    VP_FRAME_FIELD(GPSTimeMsg_t, ui32Week), VP_FRAME_FIELD(GPSTimeMsg_t, ui32UtcOffset),
    VP_FRAME_FIELD(GPSTimeMsg_t, ui32Status),
};
// Kind 3: the time form without a corrected time; like kinds 1 and 4 it gets no time-of-week rule.
const VPFrameField kTime3[] = {
    VP_FRAME_FIELD(GPSTimeMsg_t, ui32TimeStamp), VP_FRAME_FIELD(GPSTimeMsg_t, ui8ValidMask),
    VP_FRAME_FIELD(GPSTimeMsg_t, ui32TowSeconds), VP_FRAME_FIELD(GPSTimeMsg_t, ui32Week),
    VP_FRAME_FIELD(GPSTimeMsg_t, ui32UtcOffset), VP_FRAME_FIELD(GPSTimeMsg_t, ui32Status),
};

// Satellites: the header, then the entries.
const VPFrameField kSat7[] = {
    VP_FRAME_FIELD(GPSSatMsg_t, ui32TimeStamp), VP_FRAME_FIELD(GPSSatMsg_t, ui8ValidMask),
    VP_FRAME_FIELD(GPSSatMsg_t, ui32Value), VP_FRAME_FIELD(GPSSatMsg_t, ui8SatelliteCount),
};
// Kind 2: the header without ui32Value. The entries after it have the same form as in kind 7.
const VPFrameField kSat2[] = {
    VP_FRAME_FIELD(GPSSatMsg_t, ui32TimeStamp), VP_FRAME_FIELD(GPSSatMsg_t, ui8ValidMask),
    VP_FRAME_FIELD(GPSSatMsg_t, ui8SatelliteCount),
};
// One satellite entry, used for reading both satellite kinds and for writing. Its total size is
// repeated in kSatelliteEntryBytes.
const VPFrameField kSatEntry[] = {
    VP_FRAME_FIELD(GPSSatEntry_t, ui32Value1), VP_FRAME_FIELD(GPSSatEntry_t, ui32Value2),
    VP_FRAME_FIELD(GPSSatEntry_t, ui16Value3), VP_FRAME_FIELD(GPSSatEntry_t, ui8Value4),
};

// Expands to two items, the table and its number of fields, to fill two initialisers or two
// arguments. It needs a real array; with a pointer the sizeof quotient would be wrong.
#define GPS_FIELDS(table) table, sizeof table / sizeof table[0]

// What a kind does after its fields are read.
enum : uint8_t {
    kAfterNothing = 0,
    kAfterDopMask = 1,       // mask AND 0x1FF
    kAfterTowRule = 2,       // the time-of-week rule
    kAfterDopValueBit = 4,   // the value kept only with mask bit 8
    kAfterSatellites = 8,    // the satellite entries follow
};

// How to read one frame kind. tag is the ring tag of the resulting record, not the kind byte: the
// kind byte is the row's index in kGpsFrameKinds. Rows must therefore never be reordered, and a
// new kind goes at the end. after is a set of kAfter bits.
struct GpsFrameKind {
    uint8_t tag;
    const VPFrameField* fields;
    size_t count;
    uint8_t after;
};

// The twelve readable frame kinds, by kind byte.
const GpsFrameKind kGpsFrameKinds[] = {
    {VP_GPS_TAG_DOP, GPS_FIELDS(kDop0), kAfterDopMask},
    {VP_GPS_TAG_POSITION, GPS_FIELDS(kPosition1), kAfterNothing},
    {VP_GPS_TAG_SATELLITES, GPS_FIELDS(kSat2), kAfterSatellites},
    {VP_GPS_TAG_TIME, GPS_FIELDS(kTime3), kAfterNothing},
    {VP_GPS_TAG_VELOCITY, GPS_FIELDS(kVelocity4), kAfterNothing},
    {VP_GPS_TAG_DOP, GPS_FIELDS(kDop5), kAfterDopMask},
    {VP_GPS_TAG_POSITION, GPS_FIELDS(kPosition6), kAfterTowRule},
    {VP_GPS_TAG_SATELLITES, GPS_FIELDS(kSat7), kAfterSatellites},
    {VP_GPS_TAG_TIME, GPS_FIELDS(kTime8), kAfterTowRule},
    {VP_GPS_TAG_VELOCITY, GPS_FIELDS(kVelocity9), kAfterTowRule},
    {VP_GPS_TAG_DOP, GPS_FIELDS(kDop10), kAfterDopMask},
    {VP_GPS_TAG_DOP, GPS_FIELDS(kDop11), kAfterDopValueBit},
};
constexpr size_t kGpsFrameKindCount = sizeof kGpsFrameKinds / sizeof kGpsFrameKinds[0];

// The written form of each record kind.
struct WriteRow {
    // Links a ring tag to its written fields. The kind byte that goes in front of them comes from
    // the frameKind of the TagRow with the same tag.
    uint8_t tag;
    const VPFrameField* fields;
    size_t count;
};

const WriteRow kWriteForms[] = {
    {VP_GPS_TAG_DOP, GPS_FIELDS(kDop11)},
    {VP_GPS_TAG_POSITION, GPS_FIELDS(kPositionWrite)},
    {VP_GPS_TAG_VELOCITY, GPS_FIELDS(kVelocityWrite)},
    {VP_GPS_TAG_SATELLITES, GPS_FIELDS(kSat7)},
    {VP_GPS_TAG_TIME, GPS_FIELDS(kTimeWrite)},
};

// Seconds time of week by milliseconds: unsigned for position and velocity, signed and truncated
// toward zero for time.
uint32_t towSeconds(uint32_t ui32Millis, bool bSigned)
{
    // The sign matters for values below zero: a stored -1500 gives -1 here, whereas the unsigned
    // division would give 4294965.
    if (bSigned) {
        return static_cast<uint32_t>(static_cast<int32_t>(ui32Millis) / static_cast<int32_t>(kMillisPerSecond));
    }
    return ui32Millis / kMillisPerSecond;
}

// The time-of-week rule: the value read into the seconds field was written as milliseconds by
// files after version 256 and as seconds before.
void applyTowRule(uint32_t* pSeconds, uint32_t* pMillis, bool bSigned, uint16_t ui16Version)
{
    // Taken first because the millisecond branch overwrites the seconds field that holds it.
    const uint32_t ui32Value = *pSeconds;
    // Both fields are filled whichever unit was read. With version 257 a value of 345600500 gives
    // 345600500 ms and 345600 s; with version 256 a value of 345600 gives 345600000 ms and keeps
    // its seconds.
    if (ui16Version > VP_GPS_TOW_SECONDS_VERSION) {
        *pMillis = ui32Value;
        *pSeconds = towSeconds(ui32Value, bSigned);
    } else {
        *pMillis = ui32Value * kMillisPerSecond;
    }
}

// Picks the two time-of-week fields by record kind. The default branch treats the record as a time
// message, which holds because only kinds 6, 8 and 9 carry kAfterTowRule. A new tag with that flag
// needs its own case, or the wrong union member would be changed.
void applyTowRuleOf(GPSMsg_t& record, uint16_t ui16Version)
{
    switch (record.ui8Tag) {
    case VP_GPS_TAG_POSITION:
        applyTowRule(&record.u.position.ui32TowSeconds, &record.u.position.ui32TowMillis, false, ui16Version);
        break;
    case VP_GPS_TAG_VELOCITY:
        applyTowRule(&record.u.velocity.ui32TowSeconds, &record.u.velocity.ui32TowMillis, false, ui16Version);
        break;
    default:
        applyTowRule(&record.u.time.ui32TowSeconds, &record.u.time.ui32TowMillis, true, ui16Version);
        break;
    }
}

// Satellite entries after the header: at most 32 kept, the rest of the recorded count stepped
// over inside the frame; the count then says how many entries the message holds.
void readSatellites(GPSSatMsg_t& sat, VPPayloadReader& reader)
{
    const uint32_t ui32Recorded = sat.ui8SatelliteCount;
    // The limit keeps the reads inside aSatellites. A recorded count of 40 keeps 32 entries and
    // leaves 8 to step over, 88 bytes.
    const uint32_t ui32Kept = ui32Recorded < VP_GPS_SATELLITES ? ui32Recorded : VP_GPS_SATELLITES;
    for (uint32_t i = 0; i < ui32Kept; ++i) {
        vpFrameReadFields(&sat.aSatellites[i], GPS_FIELDS(kSatEntry), reader);
    }
    // The surplus bytes must be consumed because the next record of the frame starts directly
    // behind them. The loop ends early once the reader has failed; ReadRecord then rejects the
    // record.
    for (uint32_t i = ui32Kept; i < ui32Recorded && !reader.Failed(); ++i) {
        uint8_t aui8Skip[kSatelliteEntryBytes];
        reader.Bytes(aui8Skip, sizeof aui8Skip);
    }
    sat.ui8SatelliteCount = static_cast<uint8_t>(ui32Kept);
}

}  // namespace

// Bytes a record takes in the ring, header included. 0 means the tag has no record kind, which
// Walk relies on to detect an invalid record.
uint32_t vpGPSRecordLength(uint8_t ui8Tag)
{
    const TagRow* row = findTag(ui8Tag);
    return row == nullptr ? 0 : row->structBytes + VP_GPS_RECORD_HEADER;
}

VPGPS::VPGPS(VPObject* pParentObject) : VPSensorObject(pParentObject, "GPS Object", VP_GPS_DEFAULT_ENTRIES) {}

const char* VPGPS::RuntimeVersionText() const
{
    return kTxtRuntimeVersion;
}

// ---- stores ----

int VPGPS::ProcessMessage(const ISensorMessage* pMsg)
{
    if (pMsg == nullptr) {
        return 0;
    }
    // Stays -1 for a message type that is not a GPS one, so the method then returns 0 like it does
    // for a failed store.
    int iResult = -1;
    switch (pMsg->getMsgType()) {
    case VP_MSG_GPS_DOP: {
        // If the object is not of the class its type code promises, the cast yields nullptr and
        // the store reports a null argument instead of reading a foreign object. The other cases
        // work the same way.
        const auto* p = dynamic_cast<const GPSDOPMsg*>(pMsg);
        iResult = vpGPSNewDOP(p != nullptr ? &p->m_msg : nullptr);
        break;
    }
    case VP_MSG_GPS_POSITION: {
        const auto* p = dynamic_cast<const GPSPositionMsg*>(pMsg);
        iResult = vpGPSNewPosition(p != nullptr ? &p->m_msg : nullptr);
        break;
    }
    case VP_MSG_GPS_SATELLITES: {
        const auto* p = dynamic_cast<const GPSSatMsg*>(pMsg);
        iResult = vpGPSNewSat(p != nullptr ? &p->m_msg : nullptr);
        break;
    }
    case VP_MSG_GPS_TIME: {
        const auto* p = dynamic_cast<const GPSTimeMsg*>(pMsg);
        iResult = vpGPSNewTime(p != nullptr ? &p->m_msg : nullptr);
        break;
    }
    case VP_MSG_GPS_VELOCITY: {
        const auto* p = dynamic_cast<const GPSVelocityMsg*>(pMsg);
        iResult = vpGPSNewVelocity(p != nullptr ? &p->m_msg : nullptr);
        break;
    }
    default:
        break;
    }
    // Turns the store convention, 0 for success, into 1 for taken and 0 for not taken.
    return iResult == 0 ? 1 : 0;
}

// The five typed stores pair a tag with its struct type, which Store can no longer check. findTag
// cannot return nullptr here because each of these tags has a row in kTags.
int VPGPS::vpGPSNewDOP(const GPSDOPMsg_t* pMsg)
{
    return Store(VP_GPS_TAG_DOP, pMsg, findTag(VP_GPS_TAG_DOP)->nullText);
}

int VPGPS::vpGPSNewPosition(const GPSPositionMsg_t* pMsg)
{
    return Store(VP_GPS_TAG_POSITION, pMsg, findTag(VP_GPS_TAG_POSITION)->nullText);
}

int VPGPS::vpGPSNewSat(const GPSSatMsg_t* pMsg)
{
    return Store(VP_GPS_TAG_SATELLITES, pMsg, findTag(VP_GPS_TAG_SATELLITES)->nullText);
}

int VPGPS::vpGPSNewTime(const GPSTimeMsg_t* pMsg)
{
    return Store(VP_GPS_TAG_TIME, pMsg, findTag(VP_GPS_TAG_TIME)->nullText);
}

int VPGPS::vpGPSNewVelocity(const GPSVelocityMsg_t* pMsg)
{
    return Store(VP_GPS_TAG_VELOCITY, pMsg, findTag(VP_GPS_TAG_VELOCITY)->nullText);
}

// Refuses whole GPSMsg_t records; storing goes through the typed methods and Store.
int VPGPS::vpBufferPutMsg(const GPSMsg_t*)
{
    return -1;
}

// Precondition: pStruct points to the struct that belongs to ui8Tag, since the number of bytes
// copied comes from the tag alone. Only the message lock is taken, so a store does not wait for a
// reader that holds the object lock.
int VPGPS::Store(uint8_t ui8Tag, const void* pStruct, const char* pszNullText)
{
    if (ui16Signature != kSignature) {
        return BadSignature();
    }
    if (pStruct == nullptr) {
        return VP_ERR_FAIL(utilities.hErrList, VP_ERR_NULL_ARG, pszNullText);
    }
    UT_SEM_GUARD_OR_RETURN(messageLock, hMessageLock, utilities.hErrList);
    // BufferPut runs while the argument is evaluated, so the lock is still held during the copy.
    return messageLock.release(BufferPut(ui8Tag, pStruct));
}

// Called under the message lock. A record that fits neither before the ring's end nor in front of
// P is dropped with the messages of the interval; the overflow marker is never written onto P,
// where the oldest unconsumed record begins.
int VPGPS::BufferPut(uint8_t ui8Tag, const void* pStruct)
{
    const TagRow* row = findTag(ui8Tag);
    if (row == nullptr) {
        return VP_ERR_FAIL(utilities.hErrList, VP_ERR_VALUE, kTxtInvalidType);
    }
    vpBuffer& r = ring;
    const size_t recordBytes = row->structBytes + VP_GPS_RECORD_HEADER;
    // Equal write and protect pointers mean either an empty or a completely full ring; the two
    // record counts tell them apart. A ring without memory is handled as an overflow too.
    bool bOverflow = r.pFirst == nullptr ||
                     (r.pWrite == r.pProtect && r.ui32Protected + r.ui32Stored > 0);
    uint8_t* pWrite = r.pWrite;
    if (!bOverflow) {
        // Here the free space is the tail up to pEnd plus the front up to P. A record is never
        // split: if the tail is too short, a wrap marker closes it and the front must hold the
        // whole record. There is always room for the marker, as pWrite never rests on pEnd.
        if (pWrite >= r.pProtect) {
            if (static_cast<size_t>(r.pEnd - pWrite) < recordBytes) {
                *pWrite = VP_GPS_TAG_WRAP;
                pWrite = r.pFirst;
                bOverflow = static_cast<size_t>(r.pProtect - pWrite) < recordBytes;
            }
        } else {
            // The write position is behind P, so the only free space is the gap up to P. An exact
            // fit is allowed and makes pWrite equal to P, which the next put sees as full.
            bOverflow = static_cast<size_t>(r.pProtect - pWrite) < recordBytes;
        }
    }
    if (bOverflow) {
        // After a wrap pWrite may already stand at pFirst, so the marker can land there. The null
        // test covers a ring without memory.
        if (pWrite != nullptr && pWrite != r.pProtect) {
            *pWrite = VP_GPS_TAG_OVERFLOW;
        }
        // Goes back to the end of the current window, which discards the records stored since then
        // and leaves the window itself intact. Later puts start again from that position.
        r.pWrite = r.pVeskEnd;
        r.ui32Stored = 0;
        r.ui8Overflow = 1;
    } else {
        pWrite[0] = ui8Tag;
        // Clears the header bytes behind the tag. The struct follows at VP_GPS_RECORD_HEADER,
        // where readers expect the union when they view the record as a GPSMsg_t.
        std::memset(pWrite + 1, 0, VP_GPS_RECORD_HEADER - 1);
        std::memcpy(pWrite + VP_GPS_RECORD_HEADER, pStruct, row->structBytes);
        pWrite += recordBytes;
        // Wraps at once on an exact fit, so pWrite stays a valid address. Walk applies the same
        // step to its cursor, and the two must agree.
        r.pWrite = pWrite == r.pEnd ? r.pFirst : pWrite;
        ++r.ui32Stored;
    }
    // Counts dropped records as well. An overflow is also reported as 0, so callers see it only
    // through ui8Overflow.
    r.ui16PutCount = static_cast<uint16_t>(r.ui16PutCount + 1);
    return 0;
}

// ---- readers ----

int VPGPS::Walk(vpBufferCursor* pCursor, GPSMsg_t** ppRecord)
{
    *ppRecord = nullptr;
    // Reaching the end is not an error: the result is 0 and *ppRecord stays nullptr. Callers have
    // to test the pointer as well as the result.
    if (pCursor->ui32Left == 0 || pCursor->pSlot == nullptr || ring.pFirst == nullptr) {
        return 0;
    }
    uint8_t* pRecord = pCursor->pSlot;
    // A wrap marker is not a record, so it does not reduce the number of records left.
    if (*pRecord == VP_GPS_TAG_WRAP) {
        pRecord = ring.pFirst;
    }
    if (*pRecord == VP_GPS_TAG_OVERFLOW) {
        return 0;
    }
    const uint32_t ui32Length = vpGPSRecordLength(*pRecord);
    // Rejects an unknown tag and a record that would run past the ring's end before the cursor
    // moves.
    if (ui32Length == 0 || static_cast<size_t>(ring.pEnd - pRecord) < ui32Length) {
        return VP_ERR_FAIL(utilities.hErrList, VP_ERR_VALUE, kTxtInvalidType);
    }
    uint8_t* pNext = pRecord + ui32Length;
    pCursor->pSlot = pNext == ring.pEnd ? ring.pFirst : pNext;
    // The returned pointer refers to the ring itself, and the record is only as long as its own
    // kind. Copying a whole GPSMsg_t from it could read into the next record or past the ring.
    --pCursor->ui32Left;
    *ppRecord = reinterpret_cast<GPSMsg_t*>(pRecord);
    return 0;
}

int VPGPS::vpBufferVeskGetNext(GPSMsg_t** ppRetMsg, uint8_t ui8Advance)
{
    return vpGPSBufferVeskGetNext(ppRetMsg, ui8Advance);
}

// Takes the next unread record of the window. The second argument is ignored: a record that is
// returned is always consumed, and vpBufferRewindVeskMsg is the way to go back.
int VPGPS::vpGPSBufferVeskGetNext(GPSMsg_t** ppRetMsg, uint8_t)
{
    if (ui16Signature != kSignature) {
        return BadSignature();
    }
    if (ppRetMsg == nullptr) {
        return VP_ERR_FAIL(utilities.hErrList, VP_ERR_NULL_ARG, kTxtNullRecord);
    }
    UT_SEM_GUARD_OR_RETURN(objectLock, utilities.hSem, utilities.hErrList);
    // Works on a copy of the read position, so an error or the end of the window leaves the ring's
    // own position unchanged. vpBufferGetNextMsg takes the object lock again, so that lock must
    // allow nesting by its owner.
    vpBufferCursor cursor{ring.pRead, ring.ui32Unread};
    const int iWalk = vpBufferGetNextMsg(&cursor, ppRetMsg);
    if (iWalk < 0) {
        return objectLock.release(VP_ERR_FAIL(utilities.hErrList, VP_ERR_RING, kTxtWalkFailed));
    }
    if (*ppRetMsg != nullptr) {
        ring.pRead = cursor.pSlot;
        ring.ui32Unread = cursor.ui32Left;
    }
    return objectLock.release(0);
}

int VPGPS::vpBufferRewindVeskMsg(const GPSMsg_t* pMsg)
{
    if (ui16Signature != kSignature) {
        return BadSignature();
    }
    if (pMsg == nullptr) {
        return VP_ERR_FAIL(nullptr, VP_ERR_NULL_ARG, "pMsg");
    }
    UT_SEM_GUARD_OR_RETURN(objectLock, utilities.hSem, nullptr);
    // Walk the records consumed since the last window, and the one at R.
    vpBufferCursor cursor = vpBufferStart(&ring);
    // With 5 records in the window and 3 unread, 2 are consumed, so the loop checks indexes 0 to
    // 2. A match at index 1 makes it the next record and sets the unread count to 4.
    const uint32_t ui32Consumed = ring.ui32Protected - ring.ui32Unread;
    for (uint32_t i = 0; i <= ui32Consumed; ++i) {
        GPSMsg_t* pRecord = nullptr;
        if (Walk(&cursor, &pRecord) < 0 || pRecord == nullptr) {
            break;
        }
        // Compared by address, so the caller must pass the pointer it got from the reader, not a
        // copy of the record. Without a match the read position does not change.
        if (pRecord == pMsg) {
            ring.pRead = reinterpret_cast<uint8_t*>(pRecord);
            ring.ui32Unread = ring.ui32Protected - i;
            return objectLock.release(0);
        }
    }
    return objectLock.release(VP_ERR_FAIL(nullptr, VP_ERR_RING, kTxtRewindFailed));
}

// Walks with a cursor owned by the caller and leaves the ring's read position alone, so several
// walks can run over the same records.
int VPGPS::vpBufferGetNextMsg(vpBufferCursor* pCursor, GPSMsg_t** ppMsg)
{
    if (pCursor == nullptr || ppMsg == nullptr) {
        return VP_ERR_TRACE(nullptr, -1, "pCursor");
    }
    UT_SEM_GUARD_OR_RETURN(objectLock, utilities.hSem, nullptr);
    return objectLock.release(Walk(pCursor, ppMsg));
}

// ---- frames ----

int VPGPS::WriteRecord(const GPSMsg_t& record, uint8_t** ppCursor, uint16_t* pCount)
{
    // Writes the kind byte and the fields of the record. WriteFrame also calls this with a null
    // cursor, in which case only the byte count is wanted. An unknown tag skips every row and ends
    // in the error at the bottom.
    const TagRow* tag = findTag(record.ui8Tag);
    for (const WriteRow& form : kWriteForms) {
        if (tag == nullptr || form.tag != record.ui8Tag) {
            continue;
        }
        vpWriteUint8(tag->frameKind, ppCursor, pCount);
        if (form.tag != VP_GPS_TAG_SATELLITES) {
            vpFrameWriteFields(&record.u, form.fields, form.count, ppCursor, pCount);
            return 0;
        }
        // The count is limited on a copy so that the ring record keeps its value. The written
        // count has to equal the number of entries that follow, or a reader would lose its place.
        GPSSatMsg_t sat = record.u.sat;
        if (sat.ui8SatelliteCount > VP_GPS_SATELLITES) {
            sat.ui8SatelliteCount = VP_GPS_SATELLITES;
        }
        vpFrameWriteFields(&sat, form.fields, form.count, ppCursor, pCount);
        for (uint32_t i = 0; i < sat.ui8SatelliteCount; ++i) {
            vpFrameWriteFields(&sat.aSatellites[i], GPS_FIELDS(kSatEntry), ppCursor, pCount);
        }
        return 0;
    }
    return VP_ERR_FAIL(utilities.hErrList, VP_ERR_SIG_GPS, kTxtInvalidWriteType);
}

void VPGPS::writeMessage(const GPSMsg_t& msg, uint8_t** ppCursor, uint16_t* pCount)
{
    (void)WriteRecord(msg, ppCursor, pCount);
}

int VPGPS::WriteVeskToBuffer(utMem_o* hMemory, uint16_t* pNumBytes, uint8_t** ppData, uint16_t)
{
    if (ui16Signature != kSignature) {
        return BadSignature();
    }
    if (pNumBytes == nullptr || ppData == nullptr) {
        return VP_ERR_FAIL(utilities.hErrList, VP_ERR_NULL_ARG, "pData");
    }
    UT_SEM_GUARD_OR_RETURN(objectLock, utilities.hSem, utilities.hErrList);
    return objectLock.release(WriteFrame(hMemory, pNumBytes, ppData));
}

// The next frame of the window: as many records as fit in 65535 bytes (at least one). The result
// is 1 while more frames of the window follow.
int VPGPS::WriteFrame(utMem_o* hMemory, uint16_t* pNumBytes, uint8_t** ppData)
{
    const vpBufferCursor window = vpBufferWindow(&ring);
    // Continues the previous frame only if the window still has the same start and record count.
    // Any difference starts again at the first record of the new window.
    if (!m_bFrameInProgress || m_frameWindow.pSlot != window.pSlot || m_frameWindow.ui32Left != window.ui32Left) {
        m_frameCursor = window;
        m_frameWindow = window;
    }
    size_t size = sizeof(uint16_t);
    uint32_t ui32Count = 0;
    // The first pass only measures, on a copy of the cursor; m_frameCursor moves in the second
    // pass. If the allocation fails, the next call over the same window therefore builds the same
    // frame again.
    vpBufferCursor walk = m_frameCursor;
    for (;;) {
        GPSMsg_t* pRecord = nullptr;
        const int iWalk = Walk(&walk, &pRecord);
        if (iWalk < 0) {
            m_bFrameInProgress = false;
            return VP_ERR_TRACE(utilities.hErrList, iWalk, kTxtWalkFailed);
        }
        if (pRecord == nullptr) {
            break;
        }
        uint16_t ui16Bytes = 0;
        uint8_t* pNull = nullptr;
        (void)WriteRecord(*pRecord, &pNull, &ui16Bytes);
        // The size already includes the two bytes of the count. The test is skipped for the first
        // record so that every call makes progress.
        if (ui32Count > 0 && size + ui16Bytes > VP_FRAME_MAX_BYTES) {
            break;
        }
        size += ui16Bytes;
        ++ui32Count;
    }
    void* pBlock = nullptr;
    const int iAlloc = utMemAlloc(hMemory, 1, static_cast<uint32_t>(size), &pBlock);
    if (iAlloc < 0) {
        return VP_ERR_TRACE(utilities.hErrList, iAlloc, "utMemAlloc failed");
    }
    auto* pStart = static_cast<uint8_t*>(pBlock);
    uint8_t* pCursor = pStart;
    // Reserves the place of the count, which is filled in after the records. An empty window gives
    // a frame of just these two bytes with a count of 0.
    vpWriteUint16(0, &pCursor);
    // Repeats exactly the records measured above, under the same object lock, so the block is
    // large enough and each walk yields a record.
    for (uint32_t i = 0; i < ui32Count; ++i) {
        GPSMsg_t* pRecord = nullptr;
        (void)Walk(&m_frameCursor, &pRecord);
        (void)WriteRecord(*pRecord, &pCursor, nullptr);
    }
    uint8_t* pCountField = pStart;
    vpWriteUint16(static_cast<uint16_t>(ui32Count), &pCountField);
    *pNumBytes = static_cast<uint16_t>(pCursor - pStart);
    *ppData = pStart;
    m_bFrameInProgress = m_frameCursor.ui32Left > 0;
    return m_bFrameInProgress ? 1 : 0;
}

// Holds the object lock for the whole frame while each store adds the message lock. This order,
// object lock first, is the same as in RestoreRuntime and must be kept to avoid a deadlock.
int VPGPS::ReadVeskFromBuffer(const uint8_t* pData, uint16_t ui16Length, uint8_t ui8Swap, const uint16_t* pVersion)
{
    if (ui16Signature != kSignature) {
        return BadSignature();
    }
    if (pData == nullptr) {
        return VP_ERR_FAIL(utilities.hErrList, VP_ERR_NULL_ARG, "pData");
    }
    UT_SEM_GUARD_OR_RETURN(objectLock, utilities.hSem, utilities.hErrList);
    VPPayloadReader reader(pData, ui16Length, ui8Swap);
    return objectLock.release(ReadFrame(reader, pVersion));
}

int VPGPS::ReadFrame(VPPayloadReader& reader, const uint16_t* pVersion)
{
    const uint16_t ui16Count = reader.U16();
    if (reader.Failed()) {
        return VP_ERR_FAIL(utilities.hErrList, VP_ERR_FILE, kTxtShortFrame);
    }
    // Without a version the value is 0, so times of week under the rule are taken as seconds.
    const uint16_t ui16Version = pVersion != nullptr ? *pVersion : 0;
    for (uint16_t i = 0; i < ui16Count; ++i) {
        // A fresh, cleared record each time, because the older kinds leave some fields unread and
        // these must be 0.
        GPSMsg_t record{};
        const int iRead = ReadRecord(record, reader, true, ui16Version);
        // Stops at the first bad record. Those already stored from this frame stay in the ring.
        if (iRead != 0) {
            return iRead;
        }
        const int iStore = StoreRecord(record, true);
        if (iStore < 0) {
            return iStore;
        }
    }
    return 0;
}

// Reads and stores a single message without the frame count. The time-of-week rule is off here, so
// for kinds 6, 8 and 9 the value remains in the seconds field as read.
int VPGPS::readMessage(GPSMsg_t& msg, VPPayloadReader& reader, const uint16_t*)
{
    msg = GPSMsg_t{};
    const int iRead = ReadRecord(msg, reader, false, 0);
    return iRead != 0 ? iRead : StoreRecord(msg, false);
}

// One message of any kind: its kind byte, the fields of its kind, what the kind does after them.
int VPGPS::ReadRecord(GPSMsg_t& record, VPPayloadReader& reader, bool bTowRule, uint16_t ui16Version)
{
    const uint8_t ui8Kind = reader.U8();
    if (reader.Failed()) {
        return VP_ERR_FAIL(utilities.hErrList, VP_ERR_FILE, kTxtShortFrame);
    }
    // The kind byte is used as a table index, so it must be checked first; 12 and above are
    // refused.
    if (ui8Kind >= kGpsFrameKindCount) {
        return VP_ERR_FAIL(utilities.hErrList, VP_ERR_FILE, VP_TXT_INVALID_KIND);
    }
    const GpsFrameKind& kind = kGpsFrameKinds[ui8Kind];
    record.ui8Tag = kind.tag;
    vpFrameReadFields(&record.u, kind.fields, kind.count, reader);
    if ((kind.after & kAfterSatellites) != 0) {
        readSatellites(record.u.sat, reader);
    }
    if ((kind.after & kAfterDopMask) != 0) {
        record.u.dop.ui16ValidMask &= kDopMaskBits;
    }
    // Only for kind 11: ui32Value counts only when bit 8 of the mask is set. A mask of 0x0FF
    // clears the value, 0x1FF keeps it.
    if ((kind.after & kAfterDopValueBit) != 0 && (record.u.dop.ui16ValidMask & kDopValueBit) == 0) {
        record.u.dop.ui32Value = 0;
    }
    if ((kind.after & kAfterTowRule) != 0 && bTowRule) {
        applyTowRuleOf(record, ui16Version);
    }
    // Checked once, after all fields and entries. A record cut short by the end of the data is
    // rejected here, before StoreRecord could put it into the ring.
    if (reader.Failed()) {
        return VP_ERR_FAIL(utilities.hErrList, VP_ERR_FILE, kTxtShortFrame);
    }
    return 0;
}

// The record's tag must have a row in kTags, which ReadRecord ensures by taking it from the kind
// table. A failed store in a frame read adds a second error entry that names the record kind.
int VPGPS::StoreRecord(const GPSMsg_t& record, bool bFromFrame)
{
    const TagRow* row = findTag(record.ui8Tag);
    const int iStore = Store(record.ui8Tag, &record.u, row->nullText);
    if (iStore < 0 && bFromFrame) {
        return VP_ERR_TRACE(utilities.hErrList, iStore, row->readFailed);
    }
    return iStore;
}

// ---- runtime ----

int VPGPS::RestoreRuntime(RawMemBuffer* pBuffer)
{
    if (ui16Signature != kSignature) {
        return BadSignature();
    }
    {
        UT_SEM_GUARD_OR_RETURN(objectLock, utilities.hSem, nullptr);
        UT_SEM_GUARD_OR_RETURN(messageLock, hMessageLock, nullptr);
        vpBufferReset(&ring);
        // The saved frame cursor refers to the ring as it was before the reset, so the next
        // WriteFrame has to start from a new window.
        m_bFrameInProgress = false;
        // The message lock is released first, as the inner call, and its result passes through the
        // release of the object lock. Both are free before the base class continues; a failed
        // release ends the restore here.
        const int iRelease = objectLock.release(messageLock.release(0));
        if (iRelease < 0) {
            return iRelease;
        }
    }
    return VPSensorObject::RestoreRuntime(pBuffer);
}
