// Fifth stage of the absolute-pose chain: learns the bias of the absolute poses against
// reference poses and subtracts it.
#pragma once

#include "egodata/TEgoData.h"
#include "zav/filter/BiasWindow.h"
#include "zav/filter/JumpDetector.h"
#include "zav/filter/StandstillDetector.h"
#include "zav/geodesy/UtmFrame.h"
#include "zav/util/MapbasedTimeIndexedBuffer.h"

#include <memory>

namespace ZAV_Filter {

// Learning happens inside process, so a reference has to be added before the pose it should
// correct. A reference that arrives later is used by the next process call that is not at
// standstill.
class UtmPoseCorrectorTEgoData_Filter_Adapter {
public:
    static const char* const kBiasedMissingText;
    static const char* const kUnbiasedMissingText;
    static const char* const kBiasValuesText;

    // process dereferences the frame for the geographic conversion, so it must not be null.
    explicit UtmPoseCorrectorTEgoData_Filter_Adapter(std::shared_ptr<ZAV::geodesy::UtmFrame> frame);

    pos::egodata::OptionalEgoData process(const pos::egodata::TEgoData& sample);
    /// Stores a reference pose; always empty.
    pos::egodata::OptionalEgoData addUnbiasedPose(const pos::egodata::TEgoData& sample);

    // Takes effect for references added afterwards; weights already stored stay as they are.
    void setUseWeights(bool value) { m_useWeights = value; }
    void setResetOnJump(bool value) { m_resetOnJump = value; }
    void setCapacity(std::uint64_t capacity) { m_window.setCapacity(capacity); }
    void setJumpDetectorParameters(double small, double large, double ratio, double window)
    {
        m_jumpDetector.setParameters(small, large, ratio, window);
    }
    bool getLogBiasValues() const { return m_logBiasValues; }
    void setLogBiasValues(bool value) { m_logBiasValues = value; }
    bool getApplyX() const { return m_applyX; }
    void setApplyX(bool value) { m_applyX = value; }
    bool getApplyY() const { return m_applyY; }
    void setApplyY(bool value) { m_applyY = value; }
    bool getApplyYaw() const { return m_applyYaw; }
    void setApplyYaw(bool value) { m_applyYaw = value; }
    bool getVarianceGate() const { return m_varianceGate; }
    void setVarianceGate(bool value) { m_varianceGate = value; }
    const Eigen::Vector3d& getGateLimits() const { return m_gateLimits; }
    void setGateLimits(const Eigen::Vector3d& limits) { m_gateLimits = limits; }
    bool getUseStandstillDetection() const { return m_useStandstillDetection; }
    void setUseStandstillDetection(bool value) { m_useStandstillDetection = value; }

    // Gives direct write access to the window, so a caller can change the bias that process
    // applies.
    BiasWindow& window() { return m_window; }
    const Eigen::Vector3d& bias() const { return m_window.bias(); }

private:
    void updateBias();

    BiasWindow m_window;
    bool m_useWeights = false;
    bool m_resetOnJump = false;
    JumpDetector m_jumpDetector;
    // Poses waiting for a reference at their time, taken oldest first by updateBias.
    ZAV::util::Vector3TimeIndexedBuffer m_pending;
    ZAV::util::Vector3TimeIndexedBuffer m_references;
    ZAV::util::Vector3TimeIndexedBuffer m_referenceWeights;
    // References and weights are stored and looked up only through these two pointers, so
    // redirecting one moves both the writing and the reading.
    ZAV::util::ITimeIndexedBuffer<Eigen::Vector3d>* m_referenceSource = &m_references;
    ZAV::util::ITimeIndexedBuffer<Eigen::Vector3d>* m_weightSource = &m_referenceWeights;
    // Speed threshold, hold time, slow ratio and window: about two thirds of the samples must be
    // slow, so 7 of 10 count as standstill and 6 of 10 do not.
    StandstillDetector m_standstill{1.0, 1.0, 0.6666666865348816, 1.0};
    bool m_logBiasValues = false;
    bool m_applyX = true;
    bool m_applyY = true;
    bool m_applyYaw = false;
    bool m_varianceGate = false;
    // Compared with the variances of X, Y and yaw in that order, and only while m_varianceGate is
    // set.
    Eigen::Vector3d m_gateLimits{6.0, 6.0, 13.0};
    bool m_useStandstillDetection = false;
    std::shared_ptr<ZAV::geodesy::UtmFrame> m_frame;
};

}  // namespace ZAV_Filter
