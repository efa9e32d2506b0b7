// A node of the graph constructor's time grid: a node time and whether the maintainer holds an
// optimizable vertex there.
#pragma once

#include "TimeSortedDataBuffer.h"

#include <cstdint>

namespace goc::lib {

struct GraphNode {
    std::int64_t timestamp = 0;  ///< microseconds; the node table's key
    bool hasVertex = false;      ///< set once the maintainer accepted the node's vertex, never cleared

    std::int64_t getTimestamp() const { return timestamp; }
};

/// The node grid, ordered by node time.
using NodeTable = TimeSortedDataBuffer<GraphNode>;

}  // namespace goc::lib
