// GNSS messages of the engine: dilution of precision, position, satellites, time and velocity
// (message types 1 to 5), each zeroed by its constructor before the producer fills it.
#pragma once

#include <cstdint>

/// Status of a GNSS message with and without a fix.
constexpr uint32_t VP_GPS_STATUS_FIX = 0;
constexpr uint32_t VP_GPS_STATUS_NO_FIX = 3;
/// Fix word of a position with a fix.
constexpr uint32_t VP_GPS_FIX_WORD = 0x30000;
/// GPS-UTC offset the producer writes into every time message, s.
constexpr uint32_t VP_GPS_UTC_OFFSET = 18;
/// Number of satellite entries of a satellite message.
constexpr unsigned VP_GPS_SATELLITES = 32;
/// Number of dilution-of-precision values of a DOP message.
constexpr unsigned VP_GPS_DOP_VALUES = 6;
/// The engine's dilution scale: a DOP message carries each dilution times 1000 (HDOP 0.9 is 900),
/// the SDK's GNSS message carries hundredths (90), the GNSS service the value itself.
constexpr uint32_t VP_GPS_DOP_SCALE = 1000;

/// Message type 1.
struct GPSDOPMsg_t {
    GPSDOPMsg_t() = default;

    uint32_t ui32TimeStamp = 0;
    uint16_t ui16ValidMask = 0;      ///< 0x2C7 or 0x2D7, bit 3 for a further value
    uint32_t ui32Value = 0;
    uint32_t ui32CorrectedTime = 0;  ///< the time corrected by the sample's age
    uint8_t ui8Value = 0;
    uint16_t aui16Dop[VP_GPS_DOP_VALUES] = {};  ///< PDOP, HDOP, VDOP, a fifth value, GDOP (x VP_GPS_DOP_SCALE), 0
    uint32_t ui32FixType = 0;        ///< 2 or 3 with a fix, else 0
    uint32_t ui32Status = 0;         ///< 0 with a fix, 3 without
    uint32_t ui32Reserved = 0;
};

/// Message type 2.
struct GPSPositionMsg_t {
    GPSPositionMsg_t() = default;

    uint32_t ui32TimeStamp = 0;
    uint8_t ui8ValidMask = 0;        ///< 0x87; 0xC7 with the GPS time of week
    uint32_t ui32CorrectedTime = 0;
    int32_t i32Longitude = 0;        ///< 1e-5 degree
    int32_t i32Latitude = 0;         ///< 1e-5 degree
    int32_t i32Altitude = 0;         ///< cm
    int32_t i32LongitudeFine = 0;    ///< 1e-7 degree
    int32_t i32LatitudeFine = 0;     ///< 1e-7 degree
    int32_t i32Altitude2 = 0;        ///< cm, second copy
    uint32_t ui32TowSeconds = 0;     ///< GPS time of week, s
    uint32_t ui32TowMillis = 0;      ///< GPS time of week, ms
    uint32_t ui32Status = 0;
    uint32_t ui32FixWord = 0;        ///< 0x30000 with a fix, else 0
};

/// One satellite entry of a satellite message.
struct GPSSatEntry_t {
    uint32_t ui32Value1 = 0;
    uint32_t ui32Value2 = 0;
    uint16_t ui16Value3 = 0;
    uint8_t ui8Value4 = 0;
};

/// Message type 3.
struct GPSSatMsg_t {
    GPSSatMsg_t() = default;

    uint32_t ui32TimeStamp = 0;
    uint8_t ui8ValidMask = 0;
    uint32_t ui32Value = 0;
    uint8_t ui8SatelliteCount = 0;
    GPSSatEntry_t aSatellites[VP_GPS_SATELLITES] = {};
    uint8_t aui8Reserved[8] = {};
};

/// Message type 4.
struct GPSTimeMsg_t {
    GPSTimeMsg_t() = default;

    uint32_t ui32TimeStamp = 0;
    uint8_t ui8ValidMask = 0;        ///< 15
    uint32_t ui32CorrectedTime = 0;
    uint32_t ui32TowSeconds = 0;
    uint32_t ui32TowMillis = 0;
    uint32_t ui32Week = 0;           ///< 10 bits
    uint32_t ui32UtcOffset = 0;      ///< 18
    uint32_t ui32UtcCalendarTime = 0;
    uint32_t ui32Status = 0;
    uint32_t ui32Reserved = 0;
};

/// Message type 5.
struct GPSVelocityMsg_t {
    GPSVelocityMsg_t() = default;

    uint32_t ui32TimeStamp = 0;
    uint8_t ui8ValidMask = 0;        ///< 0xDF
    uint32_t ui32CorrectedTime = 0;
    int32_t ai32Velocity[5] = {};    ///< five source values, the third negated
    uint32_t ui32TowSeconds = 0;
    uint32_t ui32TowMillis = 0;
    uint32_t ui32Status = 0;
    uint32_t ui32Reserved = 0;
};

static_assert(sizeof(GPSDOPMsg_t) == 44, "layout of the DOP message");
static_assert(sizeof(GPSPositionMsg_t) == 52, "layout of the position message");
static_assert(sizeof(GPSSatMsg_t) == 408, "layout of the satellite message");
static_assert(sizeof(GPSTimeMsg_t) == 40, "layout of the time message");
static_assert(sizeof(GPSVelocityMsg_t) == 48, "layout of the velocity message");

#include <cstddef>

#include "zel/pos/vp/records/vpmsgtypes.h"
#include "zel/pos/vp/vpsensorclass.h"

using GPSDOPMsg = TSensorMsg<GPSDOPMsg_t, VP_MSG_GPS_DOP>;
using GPSPositionMsg = TSensorMsg<GPSPositionMsg_t, VP_MSG_GPS_POSITION>;
using GPSSatMsg = TSensorMsg<GPSSatMsg_t, VP_MSG_GPS_SATELLITES>;
using GPSTimeMsg = TSensorMsg<GPSTimeMsg_t, VP_MSG_GPS_TIME>;
using GPSVelocityMsg = TSensorMsg<GPSVelocityMsg_t, VP_MSG_GPS_VELOCITY>;

/// Record tags of the GPS ring.
constexpr uint8_t VP_GPS_TAG_WRAP = 0;      ///< nothing more before the ring's end
constexpr uint8_t VP_GPS_TAG_OVERFLOW = 1;  ///< no valid record from here
constexpr uint8_t VP_GPS_TAG_DOP = 2;
constexpr uint8_t VP_GPS_TAG_POSITION = 3;
constexpr uint8_t VP_GPS_TAG_VELOCITY = 4;
constexpr uint8_t VP_GPS_TAG_SATELLITES = 5;
constexpr uint8_t VP_GPS_TAG_TIME = 6;

/// Bytes before the message struct of a record: the tag and three unwritten bytes.
constexpr uint32_t VP_GPS_RECORD_HEADER = 4;
/// Ring entries of the GPS object at Create (slots of the largest record).
constexpr uint32_t VP_GPS_DEFAULT_ENTRIES = 16;
/// Record-file version up to which time-of-week values were recorded in seconds.
constexpr uint16_t VP_GPS_TOW_SECONDS_VERSION = 256;

/// One record of the GPS ring: its tag and the message struct behind three unwritten bytes. A
/// record takes only the length of its own struct in the ring.
struct GPSMsg_t {
    uint8_t ui8Tag;
    uint8_t aui8Unused[3];
    union Body {
        Body() : sat() {}
        GPSDOPMsg_t dop;
        GPSPositionMsg_t position;
        GPSVelocityMsg_t velocity;
        GPSSatMsg_t sat;
        GPSTimeMsg_t time;
    } u;
};

static_assert(sizeof(GPSMsg_t) == 412, "the largest record is a slot of the GPS ring");
static_assert(offsetof(GPSMsg_t, u) == VP_GPS_RECORD_HEADER, "the struct follows the tag and three bytes");

/// Ring bytes of a record with this tag (0 for the markers and unknown tags).
uint32_t vpGPSRecordLength(uint8_t ui8Tag);

/// VPGPS: the GNSS sensor object (signature 7). It keeps the five GNSS message kinds in arrival
/// order in one ring of variable-size records, records them in its own frame forms and reads
/// back the twelve frame kinds of current and older record files.
class VPGPS : public VPSensorObject<GPSMsg_t, VP_SIG_GPS> {
public:
    explicit VPGPS(VPObject* pParentObject = nullptr);

    /// Types 1 to 5 go to their store: 1 when stored, else 0.
    int ProcessMessage(const ISensorMessage* pMsg) override;

    int vpGPSNewDOP(const GPSDOPMsg_t* pMsg);
    int vpGPSNewPosition(const GPSPositionMsg_t* pMsg);
    int vpGPSNewSat(const GPSSatMsg_t* pMsg);
    int vpGPSNewTime(const GPSTimeMsg_t* pMsg);
    int vpGPSNewVelocity(const GPSVelocityMsg_t* pMsg);

    /// The GPS object stores only through the five operations above: -1.
    int vpBufferPutMsg(const GPSMsg_t* pMsg) override;
    /// The record at R, R moved past it (the advance flag is not used).
    int vpBufferVeskGetNext(GPSMsg_t** ppRetMsg, uint8_t ui8Advance) override;
    int vpGPSBufferVeskGetNext(GPSMsg_t** ppRetMsg, uint8_t ui8Advance);
    /// Sets R back to a record handed out since the last window.
    int vpBufferRewindVeskMsg(const GPSMsg_t* pMsg) override;
    /// The second reader: the record at the cursor and the cursor moved on; null at the end.
    int vpBufferGetNextMsg(vpBufferCursor* pCursor, GPSMsg_t** ppMsg) override;

    int WriteVeskToBuffer(utMem_o* hMemory, uint16_t* pNumBytes, uint8_t** ppData, uint16_t ui16Version) override;
    int ReadVeskFromBuffer(const uint8_t* pData, uint16_t ui16Length, uint8_t ui8Swap,
                           const uint16_t* pVersion) override;
    /// Empties the ring first, whatever the block holds.
    int RestoreRuntime(RawMemBuffer* pBuffer) override;

    /// The frame form of one record by its tag.
    void writeMessage(const GPSMsg_t& msg, uint8_t** ppCursor, uint16_t* pCount) override;
    /// One message of any frame kind, stored; time-of-week values stay as read.
    int readMessage(GPSMsg_t& msg, VPPayloadReader& reader, const uint16_t* pVersion) override;

protected:
    const char* RuntimeVersionText() const override;

private:
    int Store(uint8_t ui8Tag, const void* pStruct, const char* pszNullText);
    int BufferPut(uint8_t ui8Tag, const void* pStruct);
    int Walk(vpBufferCursor* pCursor, GPSMsg_t** ppRecord);
    int WriteRecord(const GPSMsg_t& record, uint8_t** ppCursor, uint16_t* pCount);
    int WriteFrame(utMem_o* hMemory, uint16_t* pNumBytes, uint8_t** ppData);
    int ReadFrame(VPPayloadReader& reader, const uint16_t* pVersion);
    int ReadRecord(GPSMsg_t& record, VPPayloadReader& reader, bool bTowRule, uint16_t ui16Version);
    int StoreRecord(const GPSMsg_t& record, bool bFromFrame);

    // The window being written as several frames, and the window it belongs to.
    bool m_bFrameInProgress = false;
    vpBufferCursor m_frameCursor{};
    vpBufferCursor m_frameWindow{};
};
