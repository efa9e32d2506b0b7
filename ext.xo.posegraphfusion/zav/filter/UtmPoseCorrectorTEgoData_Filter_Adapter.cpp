/*
 * Reference poses enter through addUnbiasedPose and are stored with their weights; poses to
 * correct enter through process and wait in m_pending. updateBias matches waiting poses with
 * references interpolated to the same time and adds the pairs to the bias window. process then
 * subtracts the learned bias on the enabled axes and recomputes latitude and longitude.
 */
#include "zav/filter/UtmPoseCorrectorTEgoData_Filter_Adapter.h"

#include "zav/filter/EgoDataConversion.h"

#include "ara/log/logging.h"

#include <cmath>

using pos::egodata::TEgoData;
using pos::egodata::kXMask;
using pos::egodata::kYMask;
using pos::egodata::kYawMask;
using pos::egodata::kValueSet;
using pos::egodata::OptionalEgoData;

namespace ZAV_Filter {

const char* const UtmPoseCorrectorTEgoData_Filter_Adapter::kBiasedMissingText =
    "UtmPoseCorrectorTEgoData_Filter_Adapter: biased pose data not available.";
const char* const UtmPoseCorrectorTEgoData_Filter_Adapter::kUnbiasedMissingText =
    "UtmPoseCorrectorTEgoData_Filter_Adapter: unbiased pose data not available.";
const char* const UtmPoseCorrectorTEgoData_Filter_Adapter::kBiasValuesText =
    "UtmPoseCorrectorTEgoData_Filter_Adapter bias values:";

namespace {

bool poseSet(const TEgoData& e)
{
    return (e.validityMasks[kXMask] & kValueSet) && (e.validityMasks[kYMask] & kValueSet) &&
           (e.validityMasks[kYawMask] & kValueSet);
}

Eigen::Vector3d poseOf(const TEgoData& e) { return {+e.values.X, +e.values.Y, +e.values.Yaw}; }

// The value at t: the entry itself, or the interpolation of its two neighbours.
bool valueAt(const ZAV::util::ITimeIndexedBuffer<Eigen::Vector3d>& buffer, std::int64_t t, Eigen::Vector3d& out)
{
    std::int64_t lowerTime = -1;
    std::int64_t upperTime = -1;
    const Eigen::Vector3d* lower = nullptr;
    const Eigen::Vector3d* upper = nullptr;
    buffer.get(t, lowerTime, lower, upperTime, upper);
    if (lower == nullptr || upper == nullptr) {
        return false;
    }
    // The same entry on both sides is an exact hit; going on would divide by a time difference of
    // zero.
    if (lower == upper) {
        out = *lower;
        return true;
    }
    // For t = 500 between entries at 0 and 1000, l is 0.5, so X values 0 and 10 give 5.
    const double l = static_cast<double>(t - lowerTime) / static_cast<double>(upperTime - lowerTime);
    out = *lower + l * (*upper - *lower);
    return true;
}

}  // namespace

UtmPoseCorrectorTEgoData_Filter_Adapter::UtmPoseCorrectorTEgoData_Filter_Adapter(
    std::shared_ptr<ZAV::geodesy::UtmFrame> frame)
    : m_frame(std::move(frame))
{
}

OptionalEgoData UtmPoseCorrectorTEgoData_Filter_Adapter::addUnbiasedPose(const TEgoData& sample)
{
    if (!poseSet(sample)) {
        ara::log::LogError() << kUnbiasedMissingText;
        return std::nullopt;
    }
    const Eigen::Vector3d variances(+sample.variances.X, +sample.variances.Y, +sample.variances.Yaw);
    // One component above its limit rejects the whole reference; a variance equal to the limit
    // passes.
    if (m_varianceGate && (variances.array() > m_gateLimits.array()).any()) {
        return std::nullopt;
    }
    m_referenceSource->add(sample.timeStamp, poseOf(sample));
    // Weights are stored even when unused, as ones, because updateBias needs an entry for the
    // pose's time in both buffers. A variance of 0.5 becomes a weight of 2.
    m_weightSource->add(sample.timeStamp,
                        m_useWeights ? Eigen::Vector3d(variances.cwiseInverse()) : Eigen::Vector3d::Ones());
    return std::nullopt;
}

void UtmPoseCorrectorTEgoData_Filter_Adapter::updateBias()
{
    std::int64_t newestReference = 0;
    const Eigen::Vector3d* newest = nullptr;
    if (!m_referenceSource->getNewest(newestReference, newest)) {
        return;
    }
    std::int64_t t = 0;
    const Eigen::Vector3d* biased = nullptr;
    while (m_pending.getOldest(t, biased)) {
        Eigen::Vector3d reference;
        Eigen::Vector3d weights;
        // The oldest waiting pose must be matched first. If the references have not reached its
        // time or do not enclose it, it stays queued and the poses behind it wait too.
        if (newestReference < t || !valueAt(*m_referenceSource, t, reference) ||
            !valueAt(*m_weightSource, t, weights)) {
            return;
        }
        const Eigen::Vector3d b = *biased;
        // check stands first in the condition so that the detector sees every matched pose, even
        // with the reset switched off. The reset comes before add, so the pair that showed the
        // jump still enters the window.
        if (m_jumpDetector.check(b, t, reference.z()) && m_resetOnJump) {
            m_window.reset();
        }
        m_window.add(b, reference, weights);
        m_pending.removeOldest();
    }
}

OptionalEgoData UtmPoseCorrectorTEgoData_Filter_Adapter::process(const TEgoData& sample)
{
    if (!poseSet(sample)) {
        ara::log::LogError() << kBiasedMissingText;
        return std::nullopt;
    }
    const Eigen::Vector3d p = poseOf(sample);
    const std::int64_t t = sample.timeStamp;
    const bool standing = m_useStandstillDetection && m_standstill.update(t, p.x(), p.y(), p.z()).standing;
    // While standing, the pose is not queued and nothing is learned, but the bias known so far is
    // still applied below.
    if (!standing) {
        m_pending.add(t, p);
        updateBias();
    }
    // Runs after updateBias, so a pose whose reference is already stored is corrected with its own
    // difference included.
    const Eigen::Vector3d k = m_window.correct(p);
    TEgoData out = sample;
    if (m_applyX) {
        out.values.X = k.x();
    }
    if (m_applyY) {
        out.values.Y = k.y();
    }
    if (m_applyYaw) {
        out.values.Yaw = k.z();
    }
    const Eigen::Vector3d& bias = m_window.bias();
    if (m_logBiasValues) {
        ara::log::LogInfo() << kBiasValuesText << bias.x() << bias.y() << bias.z() << bias.head<2>().norm();
    }
    // Latitude and longitude must follow the corrected X and Y; the other fields of the converted
    // sample are discarded.
    const TEgoData geographic =
        convertToEgoData(convertToPoseEstimate(out, out.timeStamp), goc::VelocityEstimate{}, *m_frame);
    out.values.LAT = geographic.values.LAT;
    out.values.LON = geographic.values.LON;
    return out;
}

}  // namespace ZAV_Filter
