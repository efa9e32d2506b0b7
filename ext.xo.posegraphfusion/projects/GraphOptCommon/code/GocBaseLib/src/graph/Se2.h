// A rigid motion in the plane: translation (x, y) and heading theta, with composition and inverse.
#pragma once

#include <Eigen/Core>

namespace goc::graph {

class SE2 {
public:
    SE2() = default;
    // Stores theta as given; composition and inversion wrap the heading into [-pi, pi).
    SE2(double x, double y, double theta) : x_(x), y_(y), theta_(theta) {}
    static SE2 fromVector(const Eigen::Vector3d& v) { return SE2(v[0], v[1], v[2]); }

    double x() const { return x_; }
    double y() const { return y_; }
    double theta() const { return theta_; }
    Eigen::Vector2d translation() const { return Eigen::Vector2d(x_, y_); }
    // Rotation by theta.
    Eigen::Matrix2d rotation() const;
    Eigen::Vector3d toVector() const { return Eigen::Vector3d(x_, y_, theta_); }
    // Whether x, y and theta are all finite.
    bool allFinite() const { return toVector().allFinite(); }

    SE2 operator*(const SE2& other) const;
    // a * b, with the cosine and sine of a's heading given (for a motion applied many times).
    static SE2 compose(const SE2& a, double cosA, double sinA, const SE2& b);
    // The point p given in this frame, expressed in the outer frame.
    Eigen::Vector2d operator*(const Eigen::Vector2d& p) const;
    SE2 inverse() const;

private:
    double x_ = 0.0;
    double y_ = 0.0;
    double theta_ = 0.0;
};

}  // namespace goc::graph
