// Chain stage that replaces a sample's pose covariance by fixed values.
#pragma once

#include "egodata/TEgoData.h"

namespace ZAV_Filter {

class SetCovarianceTEgoData_Filter_Adapter {
public:
    /// Never drops: sets the variance bits (and the heading flag on the yaw) and the numbers.
    pos::egodata::OptionalEgoData process(const pos::egodata::TEgoData& sample) const;

    double getVarianceX() const { return m_varianceX; }
    void setVarianceX(double value) { m_varianceX = value; }
    double getVarianceY() const { return m_varianceY; }
    void setVarianceY(double value) { m_varianceY = value; }
    double getVarianceYaw() const { return m_varianceYaw; }
    void setVarianceYaw(double value) { m_varianceYaw = value; }
    double getCovarianceXY() const { return m_covarianceXY; }
    void setCovarianceXY(double value) { m_covarianceXY = value; }
    double getCovarianceXYaw() const { return m_covarianceXYaw; }
    void setCovarianceXYaw(double value) { m_covarianceXYaw = value; }
    double getCovarianceYYaw() const { return m_covarianceYYaw; }
    void setCovarianceYYaw(double value) { m_covarianceYYaw = value; }

private:
    double m_varianceX = 0.0;
    double m_varianceY = 0.0;
    double m_varianceYaw = 0.0;
    double m_covarianceXY = 0.0;
    double m_covarianceXYaw = 0.0;
    double m_covarianceYYaw = 0.0;
};

}  // namespace ZAV_Filter
