// A pose vertex: an SE(2) estimate, moved by (dx, dy, dtheta) with the heading wrapped.
#pragma once

#include "graph/Se2.h"
#include "graph/Vertex.h"

namespace goc::graph {

class VertexSE2 : public BaseVertex<3, SE2> {
public:
    void oplus(const double* increment) override;
    int dataCount() const override { return 3; }
    void readData(const double* values) override;
    void writeData(double* values) const override;
};

}  // namespace goc::graph
