// The moments and results of one pose-graph cycle, handed from each of its steps to the next.
#pragma once

#include "egodata/TEgoData.h"

#include "AbsPoseEstimate.h"
#include "VelocityEstimate.h"

#include <cstdint>

struct ZavCycleState {
    std::int64_t start = 0;     ///< when the cycle began (µs of the process time)
    std::int64_t deadline = 0;  ///< when the next cycle begins
    std::int64_t mark = 0;      ///< from when the cycle time of the diagnosis counts
    bool optimised = true;      ///< the graph was optimised, or had nothing new to optimise
    std::int64_t target = 0;    ///< the moment the estimate is for, when the position leaves
    std::int64_t end = 0;       ///< when the estimate was ready
    goc::AbsPoseEstimate pose;
    goc::VelocityEstimate velocity;
    pos::egodata::TEgoData record{};  ///< the estimate as a sample record
};
