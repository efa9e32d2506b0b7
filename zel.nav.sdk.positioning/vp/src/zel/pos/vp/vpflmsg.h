// The fusion layer's step records: an entry of the logical message ring that the Kalman filter
// walks, the DR delta entry it writes per propagation step and the change between two GNSS fixes.
#pragma once

#include <cstdint>

#include "zel/pos/vp/records/vpsensormessage.h"

struct GPSDOPMsg_t;
struct GPSPositionMsg_t;
struct GPSSatMsg_t;
struct GPSTimeMsg_t;
struct GPSVelocityMsg_t;

/// Kinds of a logical message entry.
enum FLMsgKind_t : int32_t {
    FL_MSG_GPS = 0,
    FL_MSG_ANGVEL = 1,
    FL_MSG_REVERSE = 2,
    FL_MSG_LEFT_PULSE = 3,
    FL_MSG_RIGHT_PULSE = 4,
    FL_MSG_CENTER_PULSE = 5,
    FL_MSG_TEMPERATURE = 6,
    FL_MSG_OTHER = 7,
};

struct FLLogicalMsg_t {
    int32_t i32Kind;
    const ISensorMessage* pMsg;   ///< kinds 1 to 7; none for a GPS fix
    const void* pPayload;         ///< kinds 1 to 6: the message struct; kind 0: the position record
    const GPSVelocityMsg_t* pVelocity;
    const GPSDOPMsg_t* pDOP;
    const GPSTimeMsg_t* pTime;
    const GPSSatMsg_t* pSatellites;
};

/// One DR propagation step as map matching reads it.
struct DRDeltaInfo {
    int32_t i32TimeStamp;      ///< of the wheel-distance sample, ticks
    double dHeadingChange;     ///< rad
    int32_t i32HeadingChange;  ///< 1/100 degree, rounded half away from zero
    int32_t i32Distance;       ///< cm, rounded half away from zero
};

/// The change between the last two GNSS fixes; its 1/100-degree field is always -1000000.
using GPSFixDeltaInfo = DRDeltaInfo;
