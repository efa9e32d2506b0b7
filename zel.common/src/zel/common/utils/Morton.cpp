// Bit interleaving of Morton codes by the usual mask-and-shift steps.
#include "zel/common/utils/Morton.h"

#include <iterator>

namespace zel::common::utils {

namespace {

// Spread steps: shift and mask, applied from the widest to the narrowest.
struct SpreadStep {
    unsigned shift;
    std::uint64_t mask;
};

// The order matters: spreading runs forward through the table, and mortonDecode runs it backward.
constexpr SpreadStep kSpreadSteps[] = {
    {16, 0x0000FFFF0000FFFFull},
    {8, 0x00FF00FF00FF00FFull},
    {4, 0x0F0F0F0F0F0F0F0Full},
    {2, 0x3333333333333333ull},
    {1, 0x5555555555555555ull},
};

std::uint64_t spreadToEvenBits(std::uint32_t v) {
    std::uint64_t x = v;
    for (const SpreadStep& step : kSpreadSteps) {
        // Each step halves the width of the blocks and opens gaps between them. For v = 3 the last
        // step makes 3 | 6 = 7, masked to 5, which is bits 0 and 2.
        x = (x | (x << step.shift)) & step.mask;
    }
    return x;
}

constexpr std::uint32_t kLatitudeSignBit = 0x40000000u;
constexpr std::uint32_t kLatitudeTopBit = 0x80000000u;

}  // namespace

std::uint64_t mortonEncode(std::uint32_t a, std::uint32_t b) {
    return (spreadToEvenBits(a & 0x7FFFFFFFu) << 1) | spreadToEvenBits(b);
}

std::uint32_t mortonDecode(std::uint64_t x) {
    // Bits of the other value must go first, or they would be merged in.
    x &= 0x5555555555555555ull;
    // Undoes a step with its own shift but the mask of the next wider one. The first entry has
    // none before it, so its shift of 16 follows separately.
    for (auto step = std::end(kSpreadSteps) - 1; step != std::begin(kSpreadSteps); --step) {
        x = (x | (x >> step->shift)) & (step - 1)->mask;
    }
    x = (x | (x >> 16)) & 0x00000000FFFFFFFFull;
    return static_cast<std::uint32_t>(x);
}

std::uint32_t mortonDecodeLatitude(std::uint64_t x) {
    std::uint32_t latitude = mortonDecode(x >> 1);
    if ((latitude & kLatitudeSignBit) != 0) {
        // The encoder drops bit 31, so only values whose bits 30 and 31 are equal come back
        // unchanged: -1 is gathered as 0x7FFFFFFF and becomes 0xFFFFFFFF again.
        latitude |= kLatitudeTopBit;
    }
    return latitude;
}

}  // namespace zel::common::utils
