// Conversion of filtered absolute samples into pose-graph estimates, and of the fusion's
// estimate back into a sample record.
#pragma once

#include "AbsPoseEstimate.h"
#include "VelocityEstimate.h"
#include "egodata/TEgoData.h"
#include "zav/geodesy/UtmFrame.h"

#include <cstdint>

namespace ZAV_Filter {

/// The value when finite; otherwise invalidates the estimate and gives 0.0.
double finiteOrInvalidate(double value, goc::BaseEstimate& estimate);
/// A finite value of magnitude below 1e-20 or above 1e20 becomes 0.0.
double zeroIfExtreme(double value);

/// Problems go to standard error and leave the estimate invalid (time stamp -1).
goc::AbsPoseEstimate convertToPoseEstimate(const pos::egodata::TEgoData& sample, std::int64_t timeStamp);

/// Latitude and longitude come from X and Y in the fusion's UTM frame.
pos::egodata::TEgoData convertToEgoData(const goc::AbsPoseEstimate& pose, const goc::VelocityEstimate& velocity,
                                        const ZAV::geodesy::UtmFrame& frame);
/// In zone 32 north (no frame set).
pos::egodata::TEgoData convertToEgoData(const goc::AbsPoseEstimate& pose, const goc::VelocityEstimate& velocity);

}  // namespace ZAV_Filter
