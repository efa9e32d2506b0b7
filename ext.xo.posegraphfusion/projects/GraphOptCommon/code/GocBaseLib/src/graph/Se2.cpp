#include "graph/Se2.h"

#include <cmath>

#include "AngleWrap.h"

namespace goc::graph {

Eigen::Matrix2d SE2::rotation() const {
    const double c = std::cos(theta_);
    const double s = std::sin(theta_);
    Eigen::Matrix2d r;
    r << c, -s, s, c;
    return r;
}

SE2 SE2::operator*(const SE2& other) const {
    const double c = std::cos(theta_);
    const double s = std::sin(theta_);
    return SE2(x_ + c * other.x_ - s * other.y_, y_ + s * other.x_ + c * other.y_,
               wrapMinusPiToPi(theta_ + other.theta_));
}

Eigen::Vector2d SE2::operator*(const Eigen::Vector2d& p) const {
    const double c = std::cos(theta_);
    const double s = std::sin(theta_);
    return Eigen::Vector2d(x_ + c * p.x() - s * p.y(), y_ + s * p.x() + c * p.y());
}

SE2 SE2::inverse() const {
    const double c = std::cos(theta_);
    const double s = std::sin(theta_);
    return SE2(-c * x_ - s * y_, s * x_ - c * y_, wrapMinusPiToPi(-theta_));
}

}  // namespace goc::graph
