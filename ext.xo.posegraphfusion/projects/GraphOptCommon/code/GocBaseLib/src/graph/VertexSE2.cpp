/*
 * Adds an increment to a pose number by number, in the outer frame, so a heading of 3.0 moved by
 * 0.5 becomes about -2.783; readData stores the heading unwrapped.
 */
#include "graph/VertexSE2.h"

#include "AngleWrap.h"

namespace goc::graph {

void VertexSE2::oplus(const double* increment) {
    estimate_ = SE2(estimate_.x() + increment[0], estimate_.y() + increment[1],
                    wrapMinusPiToPi(estimate_.theta() + increment[2]));
}

void VertexSE2::readData(const double* values) {
    estimate_ = SE2(values[0], values[1], values[2]);
}

void VertexSE2::writeData(double* values) const {
    values[0] = estimate_.x();
    values[1] = estimate_.y();
    values[2] = estimate_.theta();
}

}  // namespace goc::graph
