// The fusion layer's setters and getters of learned gyro and wheel values that the gyro
// processor and the zero-offset processor hand in.
#pragma once

#include <cstdint>

struct FL;

/// Records the change (FL record kind 0), then sets the scale and its variance while the learn
/// state is settled; null pointers 0x900C.
int vpFLSetAVScale(FL* pFL, const double* pdScale, const double* pdVariance);
/// Records the change (kind 6), then sets scale, variance and learn state under the lock; when the
/// state changes from a settled one, the current scale and variance become the previous ones.
int vpFLSetAVScaleFixed(FL* pFL, const double* pdScale, const double* pdVariance, int32_t i32State);
/// DPP x 1000 (rounded half away from zero), learn level and (optional) learn count of wheel
/// 0 centre, 1 left, 2 right, under the lock; another wheel gives 0x900D.
int vpFLGetDistPerPulse(FL* pFL, uint16_t ui16Wheel, int32_t* pi32Dpp, int16_t* pi16Level, int16_t* pi16Count);
/// The AV0 pair and the second pair of the filter, recorded as kinds 1 and 2.
int vpFLSetAV0(FL* pFL, int32_t i32Value, int32_t i32State);
int vpFLSetAV0Second(FL* pFL, int32_t i32Value, int32_t i32State);
/// Learn level of wheel 0 centre, 1 left, 2 right; a level above 4 gives 0x900D.
int vpFLSetDPPLearnLevel(FL* pFL, uint16_t ui16Wheel, uint16_t ui16Level);
/// AV0, its learn status (optional), the scale, its variance and the scale normalisation.
int vpFLGetAVScaleInfo(FL* pFL, int32_t* pi32AV0, int32_t* pi32AV0Status, double* pdScale, double* pdVariance,
                       int16_t* pi16Normalisation);
