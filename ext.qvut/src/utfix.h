/* Fixed-point arithmetic in Q30 (1.0 = 2^30) and angles in 1e-5 degree: products, quotients, roots, sines. */
#ifndef UTFIX_H
#define UTFIX_H

#include "uttypes.h"

#define UT_FIX_ONE 1073741824
#define UT_FIX_RIGHT_ANGLE 9000000
#define UT_FIX_STRAIGHT_ANGLE 18000000

int32_t utFixMul(int32_t a, int32_t b);
int32_t utFixDiv(int32_t a, int32_t b);
uint32_t utFixSqrt(uint32_t ui32Value, uint32_t ui32Iterations);
uint32_t utFixBitLength(uint32_t ui32Value);
uint32_t utFixSignificantBits(uint32_t ui32Value);
int32_t utFixHypot(int32_t a, int32_t b);
int32_t utFixSin(int32_t i32Angle);
int32_t utFixCos(int32_t i32Angle);
int32_t utFixAsin(int32_t i32Value);

#endif
