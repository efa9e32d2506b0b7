/* Fixed-point arithmetic in Q30 and the sine, cosine and arcsine over the sine table. */
#include "utfix.h"

#include "utfixsin.h"

// 1.0 is 2^30, so an int32_t covers values from -2.0 to just under 2.0.
#define UT_FIX_SHIFT 30
// A full circle is 36000000 units, which makes one degree 100000 units.
#define UT_FIX_FULL_CIRCLE 36000000

/* Wraps a 64-bit value into int32 without undefined behaviour. */
static int32_t utFixNarrow(int64_t i64)
{
    return (int32_t)(uint32_t)(uint64_t)i64;
}

int32_t utFixMul(int32_t a, int32_t b)
{
    // Adding half a unit before the floor division rounds to nearest, with ties going up: a raw
    // product of 2^29 gives 1, while -2^29 gives 0.
    int64_t i64Product = (int64_t)a * b + (INT64_C(1) << (UT_FIX_SHIFT - 1));
    /* floor division by 2^30, also for negative products */
    int64_t i64Quotient = i64Product >= 0 ? i64Product >> UT_FIX_SHIFT
                                          : -((-i64Product + (INT64_C(1) << UT_FIX_SHIFT) - 1) >> UT_FIX_SHIFT);
    return utFixNarrow(i64Quotient);
}

static uint32_t utFixHighestBit(uint32_t x)
{
    // Zero would give 0, the same as one; utFixDiv returns early for zero operands and so does not
    // meet this case.
    return utFixBitLength(x) - 1;
}

/* Moves the highest set bit of x to bit 29. */
static uint32_t utFixNormalise(uint32_t x, uint32_t ui32High)
{
    return ui32High <= 29 ? x << (29 - ui32High) : x >> (ui32High - 29);
}

int32_t utFixDiv(int32_t a, int32_t b)
{
    if (a == 0) {
        return 0;
    }
    int32_t s = ((a < 0) == (b < 0)) ? 1 : -1;
    // Division by zero gives 1.0 with the sign of a. Since a == 0 was handled before, 0 / 0 is 0.
    if (b == 0) {
        return s * UT_FIX_ONE;
    }
    // Unsigned subtraction also yields the right magnitude for INT32_MIN, where negating the
    // signed value would overflow.
    uint32_t A = a < 0 ? 0u - (uint32_t)a : (uint32_t)a;
    uint32_t B = b < 0 ? 0u - (uint32_t)b : (uint32_t)b;
    uint32_t p = utFixHighestBit(A);
    uint32_t q = utFixHighestBit(B);
    uint32_t An = utFixNormalise(A, p);
    uint32_t Bn = utFixNormalise(B, q);
    uint32_t u = Bn >> 15;
    uint32_t v = An / u;
    uint32_t r = An - v * u;
    // v is the quotient by the upper bits of Bn alone. The remainder r refines it, and the last
    // term subtracts the share of the lower 15 bits of Bn. For 3 / 4, An is 3 << 28, Bn is 1 <<
    // 29, v is 49152 and w is 1.5 in Q30.
    uint32_t w = (r << 15) / u + (v << 15) - ((((Bn & 0x7FFFu) << 15) / u) * v >> 15);
    int32_t g = 29 - (int32_t)p;
    int32_t t = 29 - (int32_t)q;
    // Undoes the two normalising shifts. For 3 / 4, g is 28 and t is 27, so w is halved to 0.75.
    uint64_t ui64Result = g <= t ? (uint64_t)w << (t - g) : (uint64_t)(w >> (g - t));
    if (ui64Result > INT32_MAX) {
        ui64Result = INT32_MAX; /* a quotient beyond the Q30 range saturates */
    }
    return s * (int32_t)ui64Result;
}

uint32_t utFixBitLength(uint32_t x)
{
    // Starting at 1 makes the length of zero 1 as well; utFixSignificantBits exists for callers
    // that need 0 there. For 40, the steps 4 and 1 succeed, giving 1 + 4 + 1 = 6.
    uint32_t ui32Length = 1;
    for (uint32_t ui32Step = 16; ui32Step > 0; ui32Step /= 2) {
        if ((x >> ui32Step) != 0) {
            x >>= ui32Step;
            ui32Length += ui32Step;
        }
    }
    return ui32Length;
}

uint32_t utFixSignificantBits(uint32_t x)
{
    return x == 0 ? 0 : utFixBitLength(x);
}

uint32_t utFixSqrt(uint32_t x, uint32_t ui32Iterations)
{
    if (x == 0) {
        return 0;
    }
    uint32_t L = utFixBitLength(x);
    uint32_t c = x >> (L / 2);
    uint32_t d = 1u << ((L + 1) / 2);
    // The starting value comes from the bit length. For 100, c is 12 and d is 16, so r is (12 + 8)
    // / 2 = 10. Each iteration below is one Newton step, with a 64-bit sum that cannot overflow.
    uint32_t r = (uint32_t)(((uint64_t)c + (c < d ? d / 2 : d)) / 2);
    for (uint32_t i = 0; i < ui32Iterations; ++i) {
        r = (uint32_t)(((uint64_t)r + (r != 0 ? x / r : 0)) / 2);
    }
    return r;
}

int32_t utFixHypot(int32_t a, int32_t b)
{
    if (a == 0 || b == 0) {
        return a == 0 ? b : a;
    }
    // Expects non-negative lengths. Below this bound the sum of the squares stays under 2^30, so
    // int arithmetic is enough.
    if ((int64_t)a + b < 32767) {
        return (int32_t)utFixSqrt((uint32_t)(a * a + b * b), 3);
    }
    uint32_t m = (uint32_t)(a < b ? a : b);
    uint32_t M = (uint32_t)(a < b ? b : a);
    // Here the shorter side adds less than one unit to the result. The return also bounds M, so
    // that M << (17 - L) below fits in 32 bits.
    if (((uint64_t)m << 15) < M) {
        return (int32_t)M;
    }
    uint32_t L = utFixBitLength(m);
    uint32_t e = L > 17 ? M >> (L - 17) : M << (17 - L);
    int32_t q = (int32_t)((uint32_t)((uint64_t)m << (32 - L)) / e);
    int32_t q2 = (q * q) >> 15;
    // q is m / M in Q15, and the polynomial approximates sqrt(1 + q^2) in Q30. For equal sides q
    // and q2 are 32768, and f comes to about 1.4139.
    int32_t f = q2 * 18102 - ((q * q2) >> 15) * 4277 - q * 263 + UT_FIX_ONE;
    return utFixMul((int32_t)M, f);
}

/* Sine of an angle in 0..9000000 by linear interpolation in the table. */
static int32_t utFixSinQuadrant(int32_t x)
{
    int32_t i = x / UT_FIX_SIN_STEP;
    // The shift turns the remainder into a Q30 fraction of a step, which relies on a step of 2^16
    // units.
    int32_t f = (x % UT_FIX_SIN_STEP) << 14;
    return utFixSinTable[i] + utFixMul(utFixSinTable[i + 1] - utFixSinTable[i], f);
}

/* Brings an angle into -18000000..18000000. */
static int32_t utFixWrap(int32_t x)
{
    if (x >= -UT_FIX_STRAIGHT_ANGLE && x <= UT_FIX_STRAIGHT_ANGLE) {
        return x;
    }
    // Widened because the sum can exceed int32_t. The remainder keeps the sign of the dividend,
    // hence the correction below. For 27000000 it is 9000000, which gives -9000000.
    int64_t i64 = ((int64_t)x + UT_FIX_STRAIGHT_ANGLE) % UT_FIX_FULL_CIRCLE;
    if (i64 < 0) {
        i64 += UT_FIX_FULL_CIRCLE;
    }
    return (int32_t)(i64 - UT_FIX_STRAIGHT_ANGLE);
}

int32_t utFixSin(int32_t x)
{
    x = utFixWrap(x);
    int32_t s = 1;
    // Each branch folds the angle into the first quadrant, the only range the table lookup
    // handles: -120 degrees becomes 60 with a negative sign.
    if (x < -UT_FIX_RIGHT_ANGLE) {
        x += UT_FIX_STRAIGHT_ANGLE;
        s = -1;
    } else if (x < 0) {
        x = -x;
        s = -1;
    } else if (x > UT_FIX_RIGHT_ANGLE) {
        x = UT_FIX_STRAIGHT_ANGLE - x;
    }
    return s * utFixSinQuadrant(x);
}

int32_t utFixCos(int32_t x)
{
    x = utFixWrap(x);
    // The four cases shift by a right angle so that utFixSin receives an angle from 0 to 90
    // degrees.
    if (x >= 0 && x <= UT_FIX_RIGHT_ANGLE) {
        return utFixSin(UT_FIX_RIGHT_ANGLE - x);
    }
    if (x > UT_FIX_RIGHT_ANGLE) {
        return -utFixSin(x - UT_FIX_RIGHT_ANGLE);
    }
    if (x >= -UT_FIX_RIGHT_ANGLE) {
        return utFixSin(x + UT_FIX_RIGHT_ANGLE);
    }
    return -utFixSin(-x - UT_FIX_RIGHT_ANGLE);
}

int32_t utFixAsin(int32_t y)
{
    uint32_t v = y < 0 ? 0u - (uint32_t)y : (uint32_t)y;
    if (v > (uint32_t)UT_FIX_ONE) {
        v = UT_FIX_ONE; /* magnitudes above 1.0 count as 1.0 */
    }
    /* t[i] <= v < t[i + 1], searched in 32..138 above t[32], else in 0..32 */
    int32_t lo = v > (uint32_t)utFixSinTable[32] ? 32 : 0;
    int32_t hi = v > (uint32_t)utFixSinTable[32] ? UT_FIX_SIN_ENTRIES - 1 : 32;
    // Ends with hi equal to lo + 1, so the entry at i + 1 read below is inside the table.
    while (hi - lo > 1) {
        int32_t mid = (lo + hi) / 2;
        if ((uint32_t)utFixSinTable[mid] <= v) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    int32_t i = lo;
    uint32_t d = v - (uint32_t)utFixSinTable[i];
    uint32_t span = (uint32_t)(utFixSinTable[i + 1] - utFixSinTable[i]);
    int32_t i32Angle = -1;
    // Finds the shift that brings the highest bit of d up to bit 30, then divides by span reduced
    // to match, which gives d / span in 1/65536 of a step. With bit 20 highest, k is 10 and span
    // is shifted right by 6.
    for (uint32_t k = 7; k <= 15 && i32Angle < 0; ++k) {
        uint64_t ui64Shifted = (uint64_t)d << k;
        if ((ui64Shifted & 0xC0000000u) != 0) {
            i32Angle = i * UT_FIX_SIN_STEP + (int32_t)(ui64Shifted / (span >> (16 - k)));
        }
    }
    // Still -1 when d is below 2^15, including an exact table hit, where d is 0 and the angle is
    // that of entry i.
    if (i32Angle < 0) {
        i32Angle = i * UT_FIX_SIN_STEP + (int32_t)(((uint64_t)d << 16) / span);
    }
    return y < 0 ? -i32Angle : i32Angle;
}
