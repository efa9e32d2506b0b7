/*
 * Compares each velocity x with the one just before it and withholds the sample while a non-zero
 * value keeps repeating.
 */
#include "zav/filter/FrozenValueCheck.h"

#include <cmath>

using pos::egodata::TEgoData;
using pos::egodata::OptionalEgoData;

namespace ZAV_Filter {

namespace {
constexpr double kEps = 2.220446049250313e-16;
constexpr double kTiny = 2.2250738585072014e-308;
}  // namespace

OptionalEgoData FrozenValueCheck::process(const TEgoData& sample)
{
    const double v = sample.values.velocityX;
    const double c = m_lastValue;
    const bool zero = std::abs(v) <= 2 * kEps * std::abs(v) || std::abs(v) < kTiny;
    const bool equal = std::abs(v - c) <= 2 * kEps * std::abs(c + v) || std::abs(v - c) < kTiny;
    m_repeats = (zero || !equal) ? 0 : m_repeats + 1;
    m_lastValue = v;
    // With the limit of 5, the first sample of a run counts 0 and the seventh equal one reaches 6
    // and is dropped.
    if (m_repeats > m_maxRepeats) {
        return std::nullopt;
    }
    return sample;
}

}  // namespace ZAV_Filter
