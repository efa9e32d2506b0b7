// A vehicle driving at constant speed through straight stretches and curves, with the odometry
// and absolute-pose samples the fusion library would receive from it.
#pragma once

#include "AbsPoseEstimate.h"
#include "AngleWrap.h"
#include "OdometryEstimate.h"

#include <Eigen/Core>

#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace goc::testsupport {

class SimulatedDrive {
public:
    /// Constant turn rate (rad/s) for a duration; the last stretch goes on for ever.
    struct Stretch {
        double duration_s;
        double turnRate;
    };

    SimulatedDrive(double speed_mps, std::vector<Stretch> stretches, std::int64_t start_us)
        : speed(speed_mps), stretches(std::move(stretches)), start(start_us)
    {
    }

    /// The true (x, y, heading in [0, 2pi)) at time t.
    Eigen::Vector3d truePose(std::int64_t t) const
    {
        double remaining = static_cast<double>(t - start) * 1e-6;
        Eigen::Vector3d pose(0.0, 0.0, 0.0);
        for (std::size_t i = 0; i < stretches.size() && remaining > 0.0; ++i) {
            const bool last = i + 1 == stretches.size();
            const double dt = last ? remaining : std::min(remaining, stretches[i].duration_s);
            advance(pose, stretches[i].turnRate, dt);
            remaining -= dt;
        }
        pose.z() = goc::wrap0To2Pi(pose.z());
        return pose;
    }

    /// The motion from `previous` to t in the vehicle's frame at `previous`, stamped t.
    goc::OdometryEstimate odometry(std::int64_t previous, std::int64_t t) const
    {
        const Eigen::Vector3d a = truePose(previous);
        const Eigen::Vector3d b = truePose(t);
        const double c = std::cos(a.z());
        const double s = std::sin(a.z());
        const double dx = b.x() - a.x();
        const double dy = b.y() - a.y();
        goc::OdometryEstimate sample;
        sample.setPose(c * dx + s * dy, -s * dx + c * dy, b.z() - a.z());
        sample.setCovariance(Eigen::Vector3d(0.01, 0.01, 1e-4).asDiagonal());
        sample.setTimestamp(t);
        return sample;
    }

    /// The true pose with Gaussian noise of the given deviations, with the matching covariance.
    goc::AbsPoseEstimate absolutePose(std::int64_t t, std::mt19937& random, double positionSigma,
                                      double headingSigma) const
    {
        std::normal_distribution<double> noise(0.0, 1.0);
        const Eigen::Vector3d pose = truePose(t);
        goc::AbsPoseEstimate sample;
        sample.setPose(pose.x() + positionSigma * noise(random), pose.y() + positionSigma * noise(random),
                       pose.z() + headingSigma * noise(random));
        sample.setCovariance(
            Eigen::Vector3d(positionSigma * positionSigma, positionSigma * positionSigma, headingSigma * headingSigma)
                .asDiagonal());
        sample.setTimestamp(t);
        sample.setHeadingValid(true);
        return sample;
    }

private:
    void advance(Eigen::Vector3d& pose, double turnRate, double dt) const
    {
        const double heading = pose.z();
        if (std::fabs(turnRate) < 1e-12) {
            pose.x() += speed * dt * std::cos(heading);
            pose.y() += speed * dt * std::sin(heading);
        } else {
            const double radius = speed / turnRate;
            pose.x() += radius * (std::sin(heading + turnRate * dt) - std::sin(heading));
            pose.y() -= radius * (std::cos(heading + turnRate * dt) - std::cos(heading));
            pose.z() += turnRate * dt;
        }
    }

    double speed;
    std::vector<Stretch> stretches;
    std::int64_t start;
};

}  // namespace goc::testsupport
