// The graph-info list of a dump: edges, poses, positions and landmarks of a graph.
#pragma once

#include "goc/output/GraphInfo.h"
#include "graph/SparseOptimizer.h"

namespace goc::lib {

/// (1, edges), (2, poses), (3, positions), (4, landmarks) by the vertex kinds; edges that start
/// at a landmark are not counted.
goc::output::GraphInfo countGraphElements(const goc::graph::SparseOptimizer& graph);

}  // namespace goc::lib
