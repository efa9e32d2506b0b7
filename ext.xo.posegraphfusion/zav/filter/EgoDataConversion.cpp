/*
 * Translates between TEgoData samples and goc estimates. Inbound, an unset mask bit or a
 * non-finite number invalidates the estimate without stopping the conversion, and non-finite
 * numbers become 0. Outbound, the sample starts zeroed, and pose and velocity numbers are marked
 * as set if they are finite. The outbound steps depend on their order, since storing a value
 * assigns its mask, storing a variance adds to it, and the heading flags are settled last.
 */
#include "zav/filter/EgoDataConversion.h"

#include "AngleWrap.h"
#include "zav/filter/OffDiagonals.h"

#include <cmath>
#include <cstddef>
#include <iostream>

using pos::egodata::TEgoData;
using pos::egodata::EgoMask;
using pos::egodata::kLatMask;
using pos::egodata::kLonMask;
using pos::egodata::kVelocityXMask;
using pos::egodata::kVelocityYMask;
using pos::egodata::kXMask;
using pos::egodata::kYMask;
using pos::egodata::kYawMask;
using pos::egodata::kYawRateMask;
using pos::egodata::kValueSet;
using pos::egodata::kVarianceSet;
using pos::egodata::kHeadingValueFlag;
using pos::egodata::kHeadingVarianceFlag;
using pos::egodata::setEgoSlot;
using pos::egodata::zeroEgoData;

namespace ZAV_Filter {

namespace {

constexpr const char* kPoseFunction = "convertToPoseEstimate";
constexpr const char* kPoseNotSet = "] tEgoData in: X, Y, or Yaw not set!";
constexpr const char* kPoseVarianceNotSet = "] tEgoData in: X, Y, or Yaw variance not set!";
constexpr const char* kOutputPrefix = "[ZAV_Filter::";
constexpr const char* kOutputFunction = "convertToEgoData";
constexpr const char* kOutputMiddle = "] ZAV output";

constexpr std::uint16_t kHeadingFlags = kHeadingValueFlag | kHeadingVarianceFlag;

bool allSet(const TEgoData& e, std::uint16_t bit)
{
    return (e.validityMasks[kXMask] & bit) && (e.validityMasks[kYMask] & bit) &&
           (e.validityMasks[kYawMask] & bit);
}

void poseError(const char* text)
{
    std::cerr << "[" << kPoseFunction << text << std::endl;
}

struct OutputVariance {
    double value;
    EgoMask mask;
    const char* message;  ///< said when the value is not finite; nullptr: nothing is said
};

/// Stores a finite value in its slot and marks it set; leaves the slot as it is otherwise.
void setIfFinite(TEgoData& e, double& slot, EgoMask mask, double value)
{
    if (std::isfinite(value)) {
        slot = value;
        // Assignment, not OR: it wipes earlier bits, so values go in before variances and heading
        // flags.
        e.validityMasks[mask] = kValueSet;
    }
}

/// The latitude and longitude of a set X and Y in the frame; none outside the frame.
void setGeographicPosition(TEgoData& e, const ZAV::geodesy::UtmFrame& frame)
{
    // Compares for equality, so this has to run before storeVariances adds the variance bit to X
    // and Y; afterwards the test would fail and no position would be written.
    if (e.validityMasks[kXMask] != kValueSet || e.validityMasks[kYMask] != kValueSet) {
        return;
    }
    double latitude = 0.0;
    double longitude = 0.0;
    try {
        // Goes through locals so that a throw leaves the sample's latitude and longitude at their
        // former values.
        frame.reverse(e.values.X, e.values.Y, latitude, longitude);
        e.values.LAT = latitude;
        e.values.LON = longitude;
        e.validityMasks[kLatMask] = kValueSet;
        e.validityMasks[kLonMask] = kValueSet;
    } catch (const GeographicLib::GeographicErr&) {
        // outside the frame: no geographic position
    }
}

/// Each finite variance stored and marked set; a variance that is not finite is stored as 1 and
/// its message, if it has one, said.
template <std::size_t N>
void storeVariances(TEgoData& e, const OutputVariance (&variances)[N])
{
    for (const OutputVariance& o : variances) {
        double stored = 1.0;
        if (std::isfinite(o.value)) {
            stored = o.value;
            // OR keeps the value bit set earlier. A NaN variance gets no bit, so a reader must
            // check the mask before using the stored 1.
            e.validityMasks[o.mask] = static_cast<std::uint16_t>(e.validityMasks[o.mask] | kVarianceSet);
        } else if (o.message != nullptr) {
            std::cerr << kOutputPrefix << kOutputFunction << kOutputMiddle << o.message << std::endl;
        }
        setEgoSlot(e.variances, o.mask, stored);
    }
}

}  // namespace

double finiteOrInvalidate(double value, goc::BaseEstimate& estimate)
{
    if (std::isfinite(value)) {
        return value;
    }
    estimate.invalidate();
    return 0.0;
}

// Treats tiny and huge covariances as no correlation: 1e-21 and 1e21 become 0, while 1e-20 and
// 1e20 themselves stay. Non-finite input passes through so that the finiteOrInvalidate call around
// it can still invalidate the estimate.
double zeroIfExtreme(double value)
{
    if (!std::isfinite(value)) {
        return value;
    }
    const double magnitude = std::abs(value);
    return (magnitude < 1e-20 || magnitude > 1e20) ? 0.0 : value;
}

// Carries on after a failed check, so one sample can log both messages and the caller still gets a
// filled estimate.
goc::AbsPoseEstimate convertToPoseEstimate(const TEgoData& sample, std::int64_t timeStamp)
{
    goc::AbsPoseEstimate estimate;
    estimate.setTimestamp(timeStamp);
    if (!allSet(sample, kValueSet)) {
        poseError(kPoseNotSet);
        estimate.invalidate();
    }
    const double x = finiteOrInvalidate(sample.values.X, estimate);
    const double y = finiteOrInvalidate(sample.values.Y, estimate);
    // A non-finite yaw has become 0 before wrapping, so wrap0To2Pi never sees NaN or infinity.
    const double theta = goc::wrap0To2Pi(finiteOrInvalidate(sample.values.Yaw, estimate));
    estimate.setPose(x, y, theta);
    if (!allSet(sample, kVarianceSet)) {
        poseError(kPoseVarianceNotSet);
        estimate.invalidate();
    }
    Eigen::Matrix3d covariance = Eigen::Matrix3d::Zero();
    covariance(0, 0) = finiteOrInvalidate(sample.variances.X, estimate);
    covariance(1, 1) = finiteOrInvalidate(sample.variances.Y, estimate);
    covariance(2, 2) = finiteOrInvalidate(sample.variances.Yaw, estimate);
    double xy = 0.0;
    double xYaw = 0.0;
    double yYaw = 0.0;
    // Without off-diagonals the matrix stays diagonal; with them, each is written to both mirrored
    // cells to keep the matrix symmetric.
    if (getOffDiagonals(sample, xy, xYaw, yYaw)) {
        covariance(0, 1) = covariance(1, 0) = finiteOrInvalidate(zeroIfExtreme(xy), estimate);
        covariance(0, 2) = covariance(2, 0) = finiteOrInvalidate(zeroIfExtreme(xYaw), estimate);
        covariance(1, 2) = covariance(2, 1) = finiteOrInvalidate(zeroIfExtreme(yYaw), estimate);
    }
    estimate.setCovariance(covariance);
    // Either heading flag is enough here, while the output conversion sets or clears both
    // together.
    estimate.setHeadingValid((sample.validityMasks[kYawMask] & kHeadingFlags) != 0);
    return estimate;
}

TEgoData convertToEgoData(const goc::AbsPoseEstimate& pose, const goc::VelocityEstimate& velocity,
                          const ZAV::geodesy::UtmFrame& frame)
{
    TEgoData e = zeroEgoData();
    setIfFinite(e, e.values.X, kXMask, pose.getX());
    setIfFinite(e, e.values.Y, kYMask, pose.getY());
    setIfFinite(e, e.values.Yaw, kYawMask, pose.getTheta());
    setGeographicPosition(e, frame);
    const Eigen::Matrix3d p = pose.getCovariance();
    const OutputVariance poseVariances[] = {
        {p(0, 0), kXMask, "variance X is not a finite number"},
        {p(1, 1), kYMask, "variance Y is not a finite number"},
        {p(2, 2), kYawMask, "variance Yaw is not a finite number"},
    };
    storeVariances(e, poseVariances);
    // The three off-diagonals go out together or not at all; a single NaN clears covarianceFlag,
    // while the finite variances stored above stay marked.
    if (std::isfinite(p(1, 0)) && std::isfinite(p(2, 0)) && std::isfinite(p(2, 1))) {
        setOffDiagonals(e, p(1, 0), p(2, 0), p(2, 1));
    } else {
        e.covarianceFlag = 0;
    }
    e.validityTime = pose.getTimestamp();
    e.timeStamp = pose.getTimestamp();

    setIfFinite(e, e.values.velocityX, kVelocityXMask, velocity.getX());
    setIfFinite(e, e.values.velocityY, kVelocityYMask, velocity.getY());
    setIfFinite(e, e.values.yawRate, kYawRateMask, velocity.getTheta());
    const Eigen::Matrix3d v = velocity.getCovariance();
    // Null messages: a non-finite velocity variance is stored as 1 without a log line.
    const OutputVariance velocityVariances[] = {
        {v(0, 0), kVelocityXMask, nullptr},
        {v(1, 1), kVelocityYMask, nullptr},
        {v(2, 2), kYawRateMask, nullptr},
    };
    storeVariances(e, velocityVariances);
    // Has to follow setIfFinite for yaw, which assigns the whole mask and would wipe the heading
    // flags.
    if (pose.isHeadingValid()) {
        e.validityMasks[kYawMask] = static_cast<std::uint16_t>(e.validityMasks[kYawMask] | kHeadingFlags);
    } else {
        e.validityMasks[kYawMask] = static_cast<std::uint16_t>(e.validityMasks[kYawMask] & ~kHeadingFlags);
    }
    return e;
}

TEgoData convertToEgoData(const goc::AbsPoseEstimate& pose, const goc::VelocityEstimate& velocity)
{
    // Uses a temporary default frame, so the geographic position does not depend on a frame shared
    // with the filter chain.
    return convertToEgoData(pose, velocity, ZAV::geodesy::UtmFrame{});
}

}  // namespace ZAV_Filter
