/*
 * Builds three kinds of position record: map-matched, pose-graph and standstill. The pose-graph
 * one takes two steps: `convertZavEstimateToPositions` fills it from the estimate alone, and
 * `mergeOptionalPositionFields` then lays the kept GNSS values over it, so the merge has to run
 * second. Kept values are read once per call as a copy, so that a record does not mix two updates
 * of them. Where north and east velocities are sent, they are derived from the record's own
 * heading and horizontal speed.
 */
#include "output/PositionConversions.h"

#include "output/OutputHelpers.h"
#include "output/PositionStatuses.h"

#include "geo/GeoConstants.h"
#include "timeutils/timeutils.h"
#include "xog/services/positioning/datatypes/PreciseLocalTime.h"

#include <Eigen/Eigenvalues>

#include <cmath>

namespace pos::output {

using egodata::TEgoData;

namespace {

using xog::services::positioning::datatypes::DT_positions_struct;
using xog::services::positioning::datatypes::PositionType;
using xog::services::positioning::datatypes::PositionStatus32;

/// Scale of the pose-graph horizontal accuracy over the root of the summed variances.
constexpr double kHorizontalAccuracyScale = 1.73;

/// North and east components of `speed` along the heading `headingDegrees`.
void setVelocity(DT_positions_struct& p, double headingDegrees, float speed)
{
    // The heading runs clockwise from north, so the cosine gives north and the sine east: at 90°
    // the whole speed is in `velocityY`.
    const double h = headingDegrees * pos::geo::kPi / 180.0;
    p.velocityX = static_cast<float>(std::cos(h) * speed);
    p.velocityY = static_cast<float>(std::sin(h) * speed);
}

}  // namespace

DT_positions_struct convertMapMatchedPosition(const MapMatchedCandidate& candidate)
{
    DT_positions_struct p;
    p.positionType = PositionType::MapMatched;
    const std::int64_t s = candidate.speedCmS;
    // Integer division truncates, so half a metre is added away from zero first: 149 gives 1, 150
    // gives 2 and -150 gives -2. Zero takes the second branch, where -50 / 100 is still 0.
    const float speed = static_cast<float>(s > 0 ? (s + 50) / 100 : (s - 50) / 100);
    p.speed2D = speed;
    // An integer division, so 359999 gives 359 and never rounds up to 360.
    const float heading = static_cast<float>(candidate.headingMillidegrees / 1000);
    p.heading = heading;
    p.course = heading;
    setVelocity(p, static_cast<double>(heading), speed);
    p.latitude = candidate.latitudeDegrees;
    p.longitude = candidate.longitudeDegrees;
    const std::uint64_t t =
        timeutils::timeutils::getInstance()->expandTimeMs(static_cast<std::uint32_t>(candidate.timeStampMs));
    xog::services::positioning::datatypes::setPreciseLocalTimeUnsigned(p, t);
    return p;
}

DT_positions_struct convertZavEstimateToPositions(const TEgoData& e, double cxy)
{
    DT_positions_struct p;
    const double vx = e.values.velocityX;
    const double vy = e.values.velocityY;
    const double vz = e.values.velocityZ;
    p.velocityZ = static_cast<float>(-vz);
    const float speed2D = static_cast<float>(std::sqrt(vx * vx + vy * vy));
    p.speed2D = speed2D;
    p.speed3D = static_cast<float>(std::sqrt(vx * vx + vy * vy + vz * vz));
    const double varianceX = e.variances.X;
    const double varianceY = e.variances.Y;
    // Variances of 0.5 and 0.5 sum to 1 and give 1.73.
    p.horizontalAccuracy = static_cast<float>(std::sqrt(varianceX + varianceY) * kHorizontalAccuracyScale);
    computeErrorEllipse(varianceX, varianceY, cxy, p);
    const auto heading = static_cast<float>(convertYawToHeading(e.values.Yaw));
    p.heading = heading;
    p.course = heading;
    // The estimate's x and y velocities give only the speed; the direction comes from the yaw, so
    // that velocity and heading agree in the record.
    setVelocity(p, static_cast<double>(heading), speed2D);
    p.latitude = e.values.LAT;
    p.longitude = e.values.LON;
    xog::services::positioning::datatypes::setPreciseLocalTime(p, std::int64_t{e.timeStamp});
    return p;
}

void computeErrorEllipse(double sigmaXX, double sigmaYY, double sigmaXY, DT_positions_struct& p)
{
    Eigen::Matrix2d covariance;
    covariance << sigmaXX, sigmaXY, sigmaXY, sigmaYY;
    // The matrix is symmetric, so the eigenvalues are real. Variances of 4 and 1 without
    // covariance give semi-axes of 2 and 1, the major one along x, which is east.
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix2d> solver(covariance, Eigen::ComputeEigenvectors);
    // Ascending eigenvalues: the second is the larger (also when both are equal).
    const double lambdaMin = solver.eigenvalues()(0);
    const double lambdaMax = solver.eigenvalues()(1);
    p.semiMajorAxis = static_cast<float>(std::sqrt(lambdaMax));
    p.semiMinorAxis = static_cast<float>(std::sqrt(lambdaMin));
    const Eigen::Vector2d major = solver.eigenvectors().col(1);
    double angle = std::atan2(major(1), major(0));
    // `atan2` gives -π to π; the shift makes it 0 to 2π, a range that the single wrap of
    // `convertYawToHeading` covers. An axis has two ends and the solver may return either, so 90
    // and 270 describe the same ellipse.
    if (angle < 0.0) {
        angle += 2.0 * pos::geo::kPi;
    }
    p.semiMajorAxisOrientation = static_cast<float>(convertYawToHeading(angle));
}

void mergeOptionalPositionFields(DT_positions_struct& p, const GnssOutputContext& context)
{
    const GnssOutputValues kept = context.values();
    p.messageCounter = kept.poseGraphCounter;
    p.headingAccuracy = kept.gnssValue32;
    p.courseAccuracy = kept.gnssValue32;
    p.positionValue16 = kept.positionValue16;
    p.positionValue15 = kept.gnssValue34;
    // A plain assignment: the kept value replaces the accuracy computed from the variances, even
    // when the kept one is absent.
    p.horizontalAccuracy = kept.horizontalAccuracy;
    // A zero or NaN accuracy is not sent; the member then keeps what the record already held.
    if (kept.verticalAccuracy.has_value() && isNonZero(*kept.verticalAccuracy)) {
        p.verticalAccuracy = kept.verticalAccuracy;
    }
    p.altitudeWGS84 = kept.altitudeWGS84;
    p.altitudeMeanSeaLevel = kept.altitudeMeanSeaLevel;
    setPositionStatuses(p, kept.statusCodes, context.drivingDirectionCode.load());
    // All three or none, so that the ellipse is never put together from the GNSS values and the
    // covariance.
    if (kept.gnssValue22.has_value() && kept.gnssValue26.has_value() && kept.gnssValue24.has_value()) {
        p.semiMajorAxis = kept.gnssValue22;
        p.semiMinorAxis = kept.gnssValue26;
        p.semiMajorAxisOrientation = kept.gnssValue24;
    }
}

DT_positions_struct convertStandstillPosition(const TEgoData& e, const GnssOutputContext& context)
{
    const GnssOutputValues kept = context.values();
    DT_positions_struct p;
    p.positionType = PositionType::Standstill;
    p.messageCounter = kept.standstillCounter;
    p.latitude = e.values.LAT;
    p.longitude = e.values.LON;
    p.altitudeWGS84 = kept.altitudeWGS84;
    p.altitudeMeanSeaLevel = kept.altitudeMeanSeaLevel;
    xog::services::positioning::datatypes::setPreciseLocalTime(p, std::int64_t{e.timeStamp});
    p.horizontalAccuracy = kept.horizontalAccuracy;
    p.verticalAccuracy = kept.verticalAccuracy;
    p.headingAccuracy = kept.gnssValue32;
    // Without a kept axis, twice the horizontal accuracy stands in: 1.5 m gives 3 m. When both
    // axes are missing the ellipse becomes a circle, and without an accuracy either they stay
    // absent.
    const auto axis = [&kept](const zu::com::optional<float>& own) -> zu::com::optional<float> {
        if (own.has_value()) {
            return own;
        }
        if (kept.horizontalAccuracy.has_value()) {
            return 2.0f * *kept.horizontalAccuracy;
        }
        return {};
    };
    p.semiMajorAxis = axis(kept.gnssValue22);
    p.semiMinorAxis = axis(kept.gnssValue26);
    p.semiMajorAxisOrientation = kept.gnssValue24.has_value()
                                     ? *kept.gnssValue24
                                     : static_cast<float>(convertYawToHeading(e.values.Yaw));
    // Of the statuses only the last code is sent here; this record does not go through
    // `setPositionStatuses`.
    p.positionStatus32 = PositionStatus32{kept.statusCodes[5]};
    return p;
}

}  // namespace pos::output
