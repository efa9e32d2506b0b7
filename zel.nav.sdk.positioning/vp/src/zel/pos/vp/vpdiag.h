// VPDiag: the engine's diagnosis object, twelve event counters with their first and last values.
#pragma once

#include <cstdint>

#include "zel/pos/vp/vpobject.h"

constexpr uint16_t VP_DIAG_EVENTS = 12;
/// The id that clears every event, and that the getters give when none is set.
constexpr uint16_t VP_DIAG_ALL_EVENTS = 12;

// Event ids set in this system.
constexpr uint16_t VP_DIAG_SENSOR_OVERFLOW = 1;
constexpr uint16_t VP_DIAG_MERGE_RING_FULL = 4;
constexpr uint16_t VP_DIAG_GPS_POSITION_DROPPED = 5;
constexpr uint16_t VP_DIAG_GPS_VELOCITY_DROPPED = 6;
constexpr uint16_t VP_DIAG_GPS_FIX_TOO_OLD = 7;
constexpr uint16_t VP_DIAG_DR_MESSAGE_TOO_OLD = 8;
constexpr uint16_t VP_DIAG_STEP_TIME_BACKWARDS = 9;

struct VPDiagEvent_t {
    uint16_t ui16Count;     // settings since the last clear (65535 is followed by 1)
    int32_t i32FirstValue;  // value of the setting that made the count 1
    int32_t i32LastValue;
};

struct VPDiag : VPObject {
    VPDiag();

    /// Copies the name (30 characters) when given and the utilities; clears every count.
    int Create(const utUtilities_t* pUtilities, const char* pszName);
    /// Slot 3: nothing to release.
    int Destroy() override;

    VPDiagEvent_t aEvents[VP_DIAG_EVENTS];
};

/// Counts event `ui16Id` with value `i32Value`; ids above 11 warn with 0x9014.
int vpDiagSetEvent(VPDiag* pDiag, uint16_t ui16Id, int32_t i32Value);
/// The lowest set event: 1 with its record and id; 0 with count 0 and id 12 when none is set.
int vpDiagGetFirstEvent(VPDiag* pDiag, VPDiagEvent_t* pEvent, uint16_t* pEventID);
/// The lowest set event after *pEventID, as vpDiagGetFirstEvent.
int vpDiagGetNextEvent(VPDiag* pDiag, VPDiagEvent_t* pEvent, uint16_t* pEventID);
/// Event `ui16Id`: 1 and its record when set, else 0 with count 0.
int vpDiagGetEvent(VPDiag* pDiag, VPDiagEvent_t* pEvent, uint16_t ui16Id);
/// Clears the count of one event, or of all with id 12 (the values stay).
int vpDiagClearEvent(VPDiag* pDiag, uint16_t ui16Id);
