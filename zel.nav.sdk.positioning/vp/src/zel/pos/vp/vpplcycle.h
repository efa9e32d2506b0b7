// The map matcher's calculation cycle: CalcCurrentPosition and its six steps, the reading of
// the fusion layer's results of a step and the on/off-road ratios.
#pragma once

#include <cstdint>

#include "zel/pos/vp/vpplfwd.h"

/// Name of the timings logger.
extern const char* const VPPL_TIMINGS_LOGGER_NAME;  // "zel.nav.sdk.positioning.timings"

/// One position calculation: the six steps in order. The out word receives the GPS quality in
/// bits 0 to 15 and the two status bytes of the GPS-only information in bits 16 to 31.
int CalcCurrentPosition(PL* pPL, int32_t i32GpsTime, uint32_t ui32TimeStamp, uint32_t* pOut);
/// Runs the step of the step counter; its index or an error.
int vpplCalcNextStep(PL* pPL, uint32_t ui32TimeStamp);
int vpplCalcStep0(PL* pPL);
int vpplCalcStep1(PL* pPL, const PLFLData* pData);
int vpplCalcStep2(PL* pPL, const PLFLData* pData);
int vpplCalcStep3(PL* pPL);
int vpplCalcStep4(PL* pPL);
/// The lane-matching step (vppllane.cpp).
int CalcStep5(PL* pPL);
/// One line on the timings logger: the current time, the text, the value and "ms".
void vpplLogTiming(const char* pszText, uint64_t ui64Milliseconds);
/// Reads the fusion layer's results of the step into the record.
int vpPLReadFLData(PL* pPL, PLFLData* pData);
/// The DR and GPS positions (and the DR heading) of the record through the coordinate transformation.
void vpplTransformFLData(PLFLData* pData);
/// The three on/off-road ratios from the DR heading variance and the GPS-only flag.
void vpplSetOnOffRoadRatios(PL* pPL, const PLFLData* pData);
/// The probability update is due: enough distance or turn since the last one, or off road.
bool vpplHasMovedEnough(PL* pPL, const PLFLData* pData);
/// The PL is ready: no cold start and map use on.
bool vpplIsReady(const PL* pPL);
