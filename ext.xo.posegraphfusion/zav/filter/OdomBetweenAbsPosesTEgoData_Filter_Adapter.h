// Second stage of the odometry chain: the motion since the previous sample, in the previous
// sample's frame.
#pragma once

#include "egodata/TEgoData.h"

namespace ZAV_Filter {

class OdomBetweenAbsPosesTEgoData_Filter_Adapter {
public:
    static const char* const kOlderText;
    static const char* const kInitializingText;

    /// Empty for the first sample and for one older than the previous.
    pos::egodata::OptionalEgoData process(const pos::egodata::TEgoData& sample);

private:
    pos::egodata::TEgoData m_previous;  // time stamp -1 until the first sample
};

}  // namespace ZAV_Filter
