/*
 * Checks that a sample has X, Y and yaw, passes the pose to the standstill detector and writes the
 * detector's heading into a copy of the sample.
 */
#include "zav/filter/StopHeadingCorrector_Filter_Adapter.h"

#include "ara/log/logging.h"

using pos::egodata::TEgoData;
using pos::egodata::kXMask;
using pos::egodata::kYMask;
using pos::egodata::kYawMask;
using pos::egodata::kValueSet;
using pos::egodata::OptionalEgoData;

namespace ZAV_Filter {

const char* const StopHeadingCorrector_Filter_Adapter::kTimeText = "[StopHeadingCorrector_Filter_Adapter] Time:";
const char* const StopHeadingCorrector_Filter_Adapter::kNotAvailableText = "original pose data not available.";

// The detector reads the four numbers here, so they must stay declared before m_detector: members
// are initialised in declaration order.
StopHeadingCorrector_Filter_Adapter::StopHeadingCorrector_Filter_Adapter()
    : m_detector(m_speedThreshold, m_holdTime, m_ratioThreshold, m_window)
{
}

OptionalEgoData StopHeadingCorrector_Filter_Adapter::process(const TEgoData& sample)
{
    if (!(sample.validityMasks[kXMask] & kValueSet) || !(sample.validityMasks[kYMask] & kValueSet) ||
        !(sample.validityMasks[kYawMask] & kValueSet)) {
        ara::log::LogError() << kTimeText << static_cast<std::int64_t>(sample.timeStamp) << kNotAvailableText;
        return std::nullopt;
    }
    const StandstillDetector::Decision d =
        m_detector.update(sample.timeStamp, sample.values.X, sample.values.Y, sample.values.Yaw);
    TEgoData out = sample;
    // The detector has been updated even when the correction is off, so switching it on later
    // finds a current history.
    if (m_enabled) {
        out.values.Yaw = d.heading;
    }
    return out;
}

}  // namespace ZAV_Filter
