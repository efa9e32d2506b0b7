/*
 * Blends, splits, chains and turns planar motion estimates together with their covariances. Time
 * interpolation between two poses is the core: the overload for an odometry interval and the
 * partial interval both turn the interval into an end pose and go through it. Chaining likewise
 * has one implementation, on a pose, which the interval accumulator borrows by a temporary.
 */
#include "PoseArithmetic.h"

#include "AngleWrap.h"

#include <cmath>

namespace goc {

namespace {

/// sin(pi) as a double: the off-diagonal of the rotation by pi.
constexpr double kSinPi = 1.2246467991473532e-16;

Eigen::Matrix3d planarRotation(double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    Eigen::Matrix3d r;
    r << c, -s, 0.0, s, c, 0.0, 0.0, 0.0, 1.0;
    return r;
}

bool isStrictlyBetween(std::int64_t t, std::int64_t ta, std::int64_t tb)
{
    return (ta < t && t < tb) || (tb < t && t < ta);
}

}  // namespace

bool interpolatePose(const AbsPoseEstimate& a, const AbsPoseEstimate& b, bool rotate, std::int64_t t,
                     AbsPoseEstimate& out)
{
    // Comes before A and B are read, so out must be a different object from both.
    out.invalidate();
    if (!a.isValid() || !b.isValid()) {
        return false;
    }
    const std::int64_t ta = a.getTimestamp();
    const std::int64_t tb = b.getTimestamp();
    if (isStrictlyBetween(t, ta, tb)) {
        double thetaA = a.getTheta();
        double thetaB = b.getTheta();
        // Blending across the wrap would run the long way round, so both headings are first moved
        // by pi. With 6.2 and 0.1 they become about 3.06 and 3.24, the middle is 3.15, and adding
        // pi back gives 6.29, just past a full turn.
        const bool shifted = std::fabs(thetaA - thetaB) > kPi;
        if (shifted) {
            thetaA = wrap0To2Pi(thetaA + kPi);
            thetaB = wrap0To2Pi(thetaB + kPi);
        }
        // Both differences are negative when B is the older one, so s still lies between 0 and 1:
        // ta = 200, tb = 100, t = 175 gives -25 / -100 = 0.25.
        const double s = static_cast<double>(t - ta) / static_cast<double>(tb - ta);
        out.setPose((1.0 - s) * a.getX() + s * b.getX(), (1.0 - s) * a.getY() + s * b.getY(),
                    (1.0 - s) * thetaA + s * thetaB);
        if (shifted) {
            out.setTheta(out.getTheta() + kPi);
        }
        // Uses the shifted headings, so the angle follows the shorter arc too.
        const Eigen::Matrix3d r = rotate ? planarRotation(s * (thetaB - thetaA)) : Eigen::Matrix3d::Identity();
        out.setCovariance((1.0 - s) * (1.0 - s) * a.getCovariance() + s * s * r * b.getCovariance() * r.transpose());
        out.setTimestamp(t);
        return true;
    }
    if (t == ta) {
        out = a;
        return true;
    }
    if (t == tb) {
        out = b;
        return true;
    }
    return false;
}

bool interpolatePose(const AbsPoseEstimate& a, const OdoIvalEstimate& b, std::int64_t t, AbsPoseEstimate& out)
{
    const AbsPoseEstimate end(b);
    return interpolatePose(a, end, a.getTimestamp() < b.getStartTimestamp(), t, out);
}

OdoIvalEstimate getPartialInterval(const OdoIvalEstimate& interval, std::int64_t dt)
{
    const std::int64_t start = interval.getStartTimestamp();
    AbsPoseEstimate origin;
    origin.setTimestamp(start);
    const AbsPoseEstimate end(interval);
    AbsPoseEstimate part;
    // Starting from a default pose at the interval's start makes s the fraction dt / length: 30 ms
    // of 100 ms gives 0.3 of the translation.
    interpolatePose(origin, end, false, start + dt, part);

    OdoIvalEstimate result;
    result.setStartTimestamp(start);
    result.setEndTimestamp(start + dt);
    result.setPose(part.getX(), part.getY(), part.getTheta());
    result.setCovariance(part.getCovariance());
    return result;
}

void appendMotion(const BaseEstimate& delta, AbsPoseEstimate& pose)
{
    const double dx = delta.getX();
    const double dy = delta.getY();
    const double thetaD = wrap0To2Pi(delta.getTheta());
    const double cp = std::cos(pose.getTheta());
    const double sp = std::sin(pose.getTheta());

    // The Jacobians of the composition: by the pose, whose covariance is in the outer frame, and
    // by the motion, whose covariance is in the pose's frame and turns with the pose's heading.
    Eigen::Matrix3d j1;
    j1 << 1.0, 0.0, -sp * dx - cp * dy, 0.0, 1.0, cp * dx - sp * dy, 0.0, 0.0, 1.0;
    Eigen::Matrix3d j2;
    j2 << cp, -sp, 0.0, sp, cp, 0.0, 0.0, 0.0, 1.0;
    const Eigen::Matrix3d covariance =
        j1 * pose.getCovariance() * j1.transpose() + j2 * delta.getCovariance() * j2.transpose();

    // The new covariance depends on the old heading, as do cp and sp. A pose (1, 2, pi/2) with the
    // motion (3, 0, 0.1) becomes (1, 5, pi/2 + 0.1).
    pose.setCovariance(covariance);
    pose.setPose(pose.getX() + cp * dx - sp * dy, pose.getY() + sp * dx + cp * dy, pose.getTheta() + thetaD);
}

void appendInterval(const OdoIvalEstimate& delta, OdoIvalEstimate& accumulator)
{
    AbsPoseEstimate sum(accumulator);
    sum.setHeadingValid(true);
    appendMotion(delta, sum);
    // Times are not copied back, so a caller that wants the longer span must set the end itself.
    accumulator.setPose(sum.getPose());
    accumulator.setCovariance(sum.getCovariance());
}

OdoIvalEstimate reverseInterval(const OdoIvalEstimate& interval)
{
    Eigen::Matrix3d turn;
    turn << -1.0, -kSinPi, 0.0, kSinPi, -1.0, 0.0, 0.0, 0.0, 1.0;
    const Eigen::Vector3d pose(interval.getX(), interval.getY(), wrap0To2Pi(interval.getTheta()));
    const Eigen::Vector3d turned = turn * pose;

    OdoIvalEstimate result;
    result.setStartTimestamp(interval.getStartTimestamp());
    result.setEndTimestamp(interval.getEndTimestamp());
    result.setPose(turned);
    // The turn leaves the x-y block as it is, up to rounding, and flips the sign of the
    // covariances between translation and heading.
    result.setCovariance(turn * interval.getCovariance() * turn.transpose());
    return result;
}

}  // namespace goc
