/*
 * Feeds odometry and reference speeds to the estimator, requests a new scale on odometry samples
 * only, and hands the sample on as it came.
 */
#include "zav/filter/OdometryScaleTEgoData_Filter_Adapter.h"

using pos::egodata::TEgoData;
using pos::egodata::OptionalEgoData;

namespace ZAV_Filter {

OdometryScaleTEgoData_Filter_Adapter::OdometryScaleTEgoData_Filter_Adapter()
    : m_estimator(std::make_unique<SpeedScaleEstimator>(m_maxIntegrationStep))
{
}

OptionalEgoData OdometryScaleTEgoData_Filter_Adapter::process(const TEgoData& sample)
{
    if (!m_estimator) {
        return std::nullopt;
    }
    // Time stamps are in microseconds, the estimator takes seconds: 2500000 becomes 2.5.
    m_estimator->deadReckon(sample, static_cast<double>(sample.timeStamp) / 1000000.0);
    // Slow samples still count for dead reckoning; only their speed is left out, at or below the
    // minimum.
    if (sample.values.velocityX > m_minSpeed) {
        m_estimator->addOdometrySpeed(sample.timeStamp, sample.values.velocityX);
    }
    m_estimator->updateScale();
    return sample;
}

void OdometryScaleTEgoData_Filter_Adapter::addReferenceSpeed(const TEgoData& sample)
{
    if (m_estimator && sample.values.velocityX > m_minSpeed) {
        m_estimator->addReferenceSpeed(sample.timeStamp, sample.values.velocityX);
    }
}

}  // namespace ZAV_Filter
