// First stage of the odometry chain: keeps the speed-scale estimate and its dead-reckoned pose up
// to date and passes the sample on unchanged.
#pragma once

#include "egodata/TEgoData.h"
#include "zav/filter/SpeedScaleEstimator.h"

#include <memory>

namespace ZAV_Filter {

class OdometryScaleTEgoData_Filter_Adapter {
public:
    OdometryScaleTEgoData_Filter_Adapter();

    /// Empty only without an estimator.
    pos::egodata::OptionalEgoData process(const pos::egodata::TEgoData& sample);
    /// A reference speed (velocity x above the minimum speed); may come from any thread.
    void addReferenceSpeed(const pos::egodata::TEgoData& sample);

    double getMinSpeed() const { return m_minSpeed; }
    void setMinSpeed(double value) { m_minSpeed = value; }
    double getMaxIntegrationStep() const { return m_maxIntegrationStep; }
    void setMaxIntegrationStep(double value) { m_maxIntegrationStep = value; }
    SpeedScaleEstimator* estimator() { return m_estimator.get(); }
    void setEstimator(std::unique_ptr<SpeedScaleEstimator> estimator) { m_estimator = std::move(estimator); }

private:
    std::unique_ptr<SpeedScaleEstimator> m_estimator;
    double m_minSpeed = 5.0;
    double m_maxIntegrationStep = 1.0;
};

}  // namespace ZAV_Filter
