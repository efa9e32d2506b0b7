/*
 * Turns absolute poses into relative motion by differencing each accepted sample with the one
 * before and rotating the result into the earlier heading.
 */
#include "zav/filter/OdomBetweenAbsPosesTEgoData_Filter_Adapter.h"

#include "AngleWrap.h"

#include "ara/log/logging.h"

#include <cmath>

using pos::egodata::TEgoData;
using pos::egodata::EgoMask;
using pos::egodata::kXMask;
using pos::egodata::kYMask;
using pos::egodata::kYawMask;
using pos::egodata::kValueSet;
using pos::egodata::OptionalEgoData;

namespace ZAV_Filter {

const char* const OdomBetweenAbsPosesTEgoData_Filter_Adapter::kOlderText =
    "[OdomBetweenAbsPosesTEgoData_Filter_Adapter] received mediasample with older timestamp: ignored.";
const char* const OdomBetweenAbsPosesTEgoData_Filter_Adapter::kInitializingText =
    "[OdomBetweenAbsPosesTEgoData_Filter_Adapter] initializing.";

OptionalEgoData OdomBetweenAbsPosesTEgoData_Filter_Adapter::process(const TEgoData& sample)
{
    // The stored pose stays, so the next sample is still measured from the newest one; an equal
    // time stamp is let through.
    if (sample.timeStamp < m_previous.timeStamp) {
        ara::log::LogWarn() << kOlderText;
        return std::nullopt;
    }
    if (m_previous.timeStamp == -1) {
        ara::log::LogInfo() << kInitializingText;
        m_previous = sample;
        return std::nullopt;
    }
    const double dx = sample.values.X - m_previous.values.X;
    const double dy = sample.values.Y - m_previous.values.Y;
    const double h = m_previous.values.Yaw;
    TEgoData out = sample;
    // Rotation by -h: facing along y (h = pi/2), a step of dx = 0, dy = 2 becomes X = 2, Y = 0.
    out.values.X = dx * std::cos(h) + dy * std::sin(h);
    out.values.Y = -dx * std::sin(h) + dy * std::cos(h);
    // Wrapping keeps a turn across pi small: from 3.1 to -3.1 it is about 0.083, not -6.2.
    out.values.Yaw = goc::wrapMinusPiToPi(sample.values.Yaw - h);
    for (EgoMask m : {kXMask, kYMask, kYawMask}) {
        out.validityMasks[m] = static_cast<std::uint16_t>(out.validityMasks[m] | kValueSet);
    }
    // Keep the absolute input, not out, as the next difference needs absolute values.
    m_previous = sample;
    return out;
}

}  // namespace ZAV_Filter
