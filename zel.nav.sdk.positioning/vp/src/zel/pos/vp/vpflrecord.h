// FL records: the fusion layer's changes of learned values and sensor modes in the record file
// (data blocks of type 20 with an inner header {kind, 0, length}), their writers, and the
// playback of one such block.
#pragma once

#include <cstdint>

#include "uttypes.h"
#include "zel/pos/vp/vpfileblock.h"

struct FL;

/// Kinds of the inner header.
constexpr uint8_t VPFL_RECORD_AVS_CHANGE = 0;
constexpr uint8_t VPFL_RECORD_AV0_CHANGE = 1;
constexpr uint8_t VPFL_RECORD_AV0_SECOND = 2;
constexpr uint8_t VPFL_RECORD_GPSONLY_SWITCH = 3;
constexpr uint8_t VPFL_RECORD_REQUESTED_BIT = 4;
constexpr uint8_t VPFL_RECORD_VEHICLE_STATE = 5;
constexpr uint8_t VPFL_RECORD_AVS_CHANGE_FIXED = 6;
constexpr uint8_t VPFL_RECORD_LEARNING_RESET = 7;

/// Record versions from which the records are written: every kind above 2, kind 6 above 4,
/// the source field of kind 5 from 4 on.
constexpr uint16_t VPFL_RECORD_MIN_VERSION = 3;
constexpr uint16_t VPFL_RECORD_FIXED_MIN_VERSION = 5;
constexpr uint16_t VPFL_RECORD_SOURCE_MIN_VERSION = 4;

/// Marks a mode change that the fusion layer made on its own.
constexpr uint32_t VPFL_MODE_REASON_FL = 0x80000000u;

/// Attaches the record file and its version under the lock; a null file gives 0x900C.
int vpFLBeginWriteFile(FL* pFL, utIO_o* hRecordFile, const VPVersionInfo_t* pRecordVersion);

/// Both headers of a record: outer {20, 0, n + 4}, inner {kind, 0, n}.
int vpFLRecordFLHeader(FL* pFL, uint8_t ui8Kind, uint16_t ui16Length);
/// Kind 0: the current and the new AV scale with their variances.
int vpFLRecordAVSChange(FL* pFL, double dScale, double dVariance, double dNewScale, double dNewVariance);
/// Kind 6: as kind 0 with the new learn state.
int vpFLRecordAVSChangeFixed(FL* pFL, double dScale, double dVariance, double dNewScale, double dNewVariance,
                             uint32_t ui32State);
/// Kind 1 or 2: an AV0 value and its state.
int vpFLRecordAV0Change(FL* pFL, uint8_t ui8Kind, int32_t i32Value, int32_t i32State);
/// Kind 3: a switch of GNSS-only mode.
int vpFLRecordGPSOnlySwitch(FL* pFL, uint32_t ui32PreviousMode, uint32_t ui32NewMode);
/// Kind 4: a change of one bit of the requested sensor mode.
int vpFLRecordRequestedBit(FL* pFL, uint32_t ui32PreviousMode, uint32_t ui32NewRequested, uint32_t ui32Bit,
                           uint32_t ui32Time);
/// Kind 5: a vehicle state set from outside.
int vpFLRecordVehicleState(FL* pFL, uint16_t ui16Flags, int32_t i32Lat, int32_t i32Lon, int32_t i32Heading,
                           int32_t i32Source);
/// Kind 7: a reset of the learned values.
int vpFLRecordLearningReset(FL* pFL);

/// Plays one type-20 block of `ui16Length` bytes under the lock: AV scale records go to the
/// filter's recorded slots, AV0 records to its zero-offset processor. A block too short for its
/// record is 0x900F; kind 6 and unknown kinds 0x9014.
int vpFLPlayRecord(FL* pFL, const uint8_t* pPayload, uint16_t ui16Length, uint8_t ui8Swap,
                   const VPVersionInfo_t* pRecordVersion);
