// First stage of the absolute-pose chain: drops a sample whose velocity x repeats a non-zero
// value more often than allowed (a frozen sensor).
#pragma once

#include "egodata/TEgoData.h"

#include <cstdint>

namespace ZAV_Filter {

class FrozenValueCheck {
public:
    pos::egodata::OptionalEgoData process(const pos::egodata::TEgoData& sample);

private:
    double m_lastValue = 0.0;
    std::int32_t m_repeats = 0;
    std::int32_t m_maxRepeats = 5;
};

}  // namespace ZAV_Filter
