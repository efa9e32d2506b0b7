// A position tied to a pose: error is the pose's translation minus the position vertex. The
// measurement is kept and written but takes no part in the error.
#pragma once

#include <Eigen/Core>

#include "graph/PointEdge.h"
#include "graph/VertexPointXY.h"
#include "graph/VertexSE2.h"

namespace goc::graph {

class EdgePointXYSE2 : public PointEdge<VertexPointXY, VertexSE2> {
public:
    void computeError() override;
    void linearizeOplus() override;
};

}  // namespace goc::graph
