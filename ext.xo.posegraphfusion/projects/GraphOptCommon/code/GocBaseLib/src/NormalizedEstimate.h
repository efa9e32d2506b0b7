// An estimate whose theta always lies in one heading range: [-pi, pi) for relative motion and
// velocities, [0, 2pi) for absolute poses.
#pragma once

#include "AngleWrap.h"
#include "BaseEstimate.h"

namespace goc {

template <double (*Wrap)(double)>
class NormalizedEstimate : public BaseEstimate {
public:
    NormalizedEstimate() = default;
    NormalizedEstimate(const NormalizedEstimate&) = default;
    NormalizedEstimate& operator=(const NormalizedEstimate&) = default;
    ~NormalizedEstimate() override = default;

    /// Copies time stamp, pose and covariance of any estimate and wraps theta into the range.
    explicit NormalizedEstimate(const BaseEstimate& other) : BaseEstimate(other) { theta = Wrap(theta); }

    void setTheta(double value) override { BaseEstimate::setTheta(Wrap(value)); }

    /// Compares with the other's theta wrapped into this range; otherwise exact.
    bool isEqual(const BaseEstimate& other) const override
    {
        return equalFields(other, Wrap(other.getTheta()));
    }

    /// Both thetas are already in range: compared exactly, without wrapping.
    virtual bool isEqual(const NormalizedEstimate& other) const { return BaseEstimate::isEqual(other); }
};

/// Relative headings, heading changes and yaw rates: theta in [-pi, pi).
using BaseEstimateNormMPiToPi = NormalizedEstimate<&wrapMinusPiToPi>;
/// Absolute headings: theta in [0, 2pi).
using BaseEstimateNorm0To2Pi = NormalizedEstimate<&wrap0To2Pi>;

extern template class NormalizedEstimate<&wrapMinusPiToPi>;
extern template class NormalizedEstimate<&wrap0To2Pi>;

}  // namespace goc
