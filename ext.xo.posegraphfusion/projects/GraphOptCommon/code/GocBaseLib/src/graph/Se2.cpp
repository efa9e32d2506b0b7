/*
 * Composes, applies and inverts plane motions from the cosine and sine of the heading; compose
 * takes both ready-made, so operator* and a caller reusing one motion share the same formula.
 */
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
    return compose(*this, std::cos(theta_), std::sin(theta_), other);
}

SE2 SE2::compose(const SE2& a, double cosA, double sinA, const SE2& b) {
    return SE2(a.x_ + cosA * b.x_ - sinA * b.y_, a.y_ + sinA * b.x_ + cosA * b.y_, wrapMinusPiToPi(a.theta_ + b.theta_));
}

Eigen::Vector2d SE2::operator*(const Eigen::Vector2d& p) const {
    const double c = std::cos(theta_);
    const double s = std::sin(theta_);
    return Eigen::Vector2d(x_ + c * p.x() - s * p.y(), y_ + s * p.x() + c * p.y());
}

SE2 SE2::inverse() const {
    const double c = std::cos(theta_);
    const double s = std::sin(theta_);
    // The translation is minus the transposed rotation times (x, y): (1, 2, pi/2) gives (-2, 1,
    // -pi/2), and composing the two gives zero.
    return SE2(-c * x_ - s * y_, s * x_ - c * y_, wrapMinusPiToPi(-theta_));
}

}  // namespace goc::graph
