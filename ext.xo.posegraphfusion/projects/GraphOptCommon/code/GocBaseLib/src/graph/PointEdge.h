// An edge with a position (x, y) as measurement and a 2x2 information: the text form both
// position edges share.
#pragma once

#include <Eigen/Core>

#include "graph/Edge.h"

namespace goc::graph {

template <typename VI, typename VJ>
class PointEdge : public BaseBinaryEdge<2, Eigen::Vector2d, VI, VJ> {
    using Base = BaseBinaryEdge<2, Eigen::Vector2d, VI, VJ>;

public:
    PointEdge() { this->measurement_.setZero(); }

    int dataCount() const override { return 2 + Base::InformationCount; }
    void readData(const double* values) override {
        this->measurement_ = Eigen::Vector2d(values[0], values[1]);
        this->readInformation(values + 2);
    }
    void writeData(double* values) const override {
        values[0] = this->measurement_.x();
        values[1] = this->measurement_.y();
        this->writeInformation(values + 2);
    }
};

}  // namespace goc::graph
