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

/// Message type 1.
struct GPSDOPMsg_t {
    GPSDOPMsg_t() = default;

    uint32_t ui32TimeStamp = 0;
    uint16_t ui16ValidMask = 0;      ///< 0x2C7 or 0x2D7, bit 3 for a further value
    uint32_t ui32Value = 0;
    uint32_t ui32CorrectedTime = 0;  ///< the time corrected by the sample's age
    uint8_t ui8Value = 0;
    uint16_t aui16Dop[VP_GPS_DOP_VALUES] = {};  ///< five values times 10, and 0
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
