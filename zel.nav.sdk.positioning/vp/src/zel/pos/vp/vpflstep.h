// The fusion-layer step: the merge of the buffered sensor messages and GNSS fixes of all sensor
// objects into the logical message ring in time order, and the filter update over it.
#pragma once

#include <cstdint>

#include "zel/pos/vp/vpflmsg.h"
#include "zel/pos/vp/vpgps.h"

struct FL;

/// Peeked dead-reckoning slots, in the order of their comparison.
enum FLPeekSlot_t : uint32_t {
    FL_PEEK_ANGVEL,
    FL_PEEK_TEMPERATURE,
    FL_PEEK_REVERSE,
    FL_PEEK_CENTER,
    FL_PEEK_LEFT,
    FL_PEEK_RIGHT,
    FL_PEEK_SLOTS
};

/// States of the GNSS fix under construction.
enum FLFixState_t : uint8_t { FL_FIX_NONE = 0, FL_FIX_OPEN = 1, FL_FIX_COMPLETE = 2 };

struct FLGpsFix_t {
    const GPSMsg_t* pPosition;
    const GPSMsg_t* pVelocity;
    const GPSMsg_t* pDOP;
    const GPSMsg_t* pSatellites;
    const GPSMsg_t* pTime;
    const GPSMsg_t* pFirst;   ///< the first record of the fix in the frame
    uint32_t ui32Start;
    uint8_t ui8State;
};

/// What the step keeps across steps.
struct FLStep_t {
    const ISensorMessage* apPeeked[FL_PEEK_SLOTS];
    FLGpsFix_t fix;
    uint8_t ui8GpsExhausted;
    GPSSatMsg_t savedSatellites;
    GPSTimeMsg_t savedTime;
    uint32_t ui32LastMerged;   ///< time of the last merged item; 0 after a resynchronisation
    uint32_t ui32Write;
    uint32_t ui32Count;        ///< entries of this step's ring, at most its capacity
    uint8_t ui8PrevDWSCalibrated;
};

/// Diagnosis events of the merge.
constexpr uint16_t VPFL_EVENT_RING_OVERFLOW = 4;
constexpr uint16_t VPFL_EVENT_POSITION_DROPPED = 5;
constexpr uint16_t VPFL_EVENT_VELOCITY_DROPPED = 6;
constexpr uint16_t VPFL_EVENT_LATE_FIX = 7;
constexpr uint16_t VPFL_EVENT_LATE_MESSAGE = 8;
constexpr uint16_t VPFL_EVENT_RESYNC = 9;

/// One step at time T: frames, merge, filter update.
int vpFLStartPositioning(FL* pFL, uint32_t ui32Time);
/// Takes the next dead-reckoning message at or before T out of its object's window; none = 1
/// when there is none.
int vpFLGetNextSensorMessage(FL* pFL, uint32_t ui32Time, uint32_t* pui32MsgTime, int32_t* pi32Kind,
                             uint8_t* pui8None, FLLogicalMsg_t* pEntry);
/// The end of the step: the satellite and time records of the last fix are saved.
int FLEndPositioningCB(FL* pFL, const void* pFeedback);
