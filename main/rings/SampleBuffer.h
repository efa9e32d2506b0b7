// The bounded buffer of pose-graph sample records that the rings hand out: 50 records, the oldest
// overwritten when full.
#pragma once

#include "egodata/TEgoData.h"

#include <boost/circular_buffer.hpp>

#include <cstddef>

inline constexpr std::size_t kSampleRingCapacity = 50;

using SampleBuffer = boost::circular_buffer<pos::egodata::TEgoData>;
