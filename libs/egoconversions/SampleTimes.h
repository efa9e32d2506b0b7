// The time copies of a converted sample record.
#pragma once

#include "egodata/TEgoData.h"

#include <cstdint>

namespace pos::egoconversions {

/// `timeStamp` and its validity, covariance and variance copies (GNSS and visual samples).
void setSampleTimes(egodata::TEgoData& e, std::int64_t t);
/// As setSampleTimes, and both auxiliary times (odometry samples).
void setAllSampleTimes(egodata::TEgoData& e, std::int64_t t);

}  // namespace pos::egoconversions
