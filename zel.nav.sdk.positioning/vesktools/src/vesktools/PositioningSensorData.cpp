// PositioningSensorData: the fold of the engine's messages of one cycle.
#include "vesktools/PositioningSensorData.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

#include "zel/pos/vp/vpangvel.h"
#include "zel/pos/vp/vpgps.h"
#include "zel/pos/vp/vprev.h"
#include "zel/pos/vp/vpspeedp.h"

namespace vesktools {

using veskcore::Sint32;

namespace {

/// Engine positions (1e-5 degree) in 1e-7 degree.
constexpr Sint32 kPositionScale = 100;
/// The HDOP among the dilution values (PDOP, HDOP, VDOP, ...).
constexpr std::size_t kHDOPIndex = 1;
/// The GPS velocity message's values taken: the speed (A) and the heading (B).
constexpr std::size_t kVelocityAIndex = 3;
constexpr std::size_t kVelocityBIndex = 4;
// A double printed with one decimal takes at most 312 characters (sign, 309 digits, point,
// decimal), so two of them and the fixed text fit.
constexpr std::size_t kFormatRoom = 1024;
const wchar_t* const kTextFormat = L"num satellites = %d, HDOP = %d, sp val = %.1f, gyro val = %.1f, rev = %d ";

// Returns null when the object is not of the class its type number promises; the callers in update
// then leave all values as they were.
template <typename Msg>
const typename Msg::MsgStruct* payload(const ISensorMessage& msg)
{
    const auto* typed = dynamic_cast<const Msg*>(&msg);
    return typed != nullptr ? &typed->m_msg : nullptr;
}

double mean(double sum, Sint32 count)
{
    return count > 0 ? sum / count : 0.0;
}

}  // namespace

// Position, dilution and velocity values are overwritten, so the last message of a cycle wins.
// Angular velocity and speed pulses are summed and counted, and the getters form their means.
void PositioningSensorData::update(const ISensorMessage& msg)
{
    switch (msg.getMsgType()) {
    case GPSDOPMsg::kMsgType:
        if (const auto* dop = payload<GPSDOPMsg>(msg)) {
            m_HDOP = dop->aui16Dop[kHDOPIndex];
            // The unusable bit overrides the rest of the field: 0x10003 gives 0, while a plain 3
            // stays 3 and lets the altitude be taken.
            m_FixType = (dop->ui32FixType & kFixUnusable) != 0 ? 0 : static_cast<Sint32>(dop->ui32FixType);
            m_NumSatellites = dop->ui8Value;
        }
        break;
    case GPSPositionMsg::kMsgType:
        if (const auto* position = payload<GPSPositionMsg>(msg)) {
            // 5212345 (52.12345 degrees) becomes 521234500. The largest longitude, 180 degrees,
            // becomes 1800000000 and still fits the signed 32 bits.
            m_Latitude = position->i32Latitude * kPositionScale;
            m_Longitude = position->i32Longitude * kPositionScale;
            m_GNSSTime = static_cast<Sint32>(position->ui32TowMillis);
            // This relies on the fix type stored by an earlier dilution message. resetAfterCopy
            // sets it to 0, so a position that comes before the cycle's dilution message leaves
            // the altitude unchanged.
            if (m_FixType == kThreeDimensionalFix) {
                m_Altitude = position->i32Altitude;
            }
        }
        break;
    case GPSVelocityMsg::kMsgType:
        if (const auto* velocity = payload<GPSVelocityMsg>(msg)) {
            m_VelocityA = velocity->ai32Velocity[kVelocityAIndex];
            m_VelocityB = velocity->ai32Velocity[kVelocityBIndex];
        }
        break;
    case AngVelMsg::kMsgType:
        if (const auto* angVel = payload<AngVelMsg>(msg)) {
            // The sum is a double, so many large readings in one cycle cannot overflow an integer.
            m_AngVelSum += angVel->ui32Value;
            ++m_AngVelCount;
        }
        break;
    case SpeedPulseMsg::kMsgType:
        if (const auto* pulses = payload<SpeedPulseMsg>(msg)) {
            m_SpeedPulseSum += pulses->i32Pulses;
            ++m_SpeedPulseCount;
        }
        break;
    case ReverseMsg::kMsgType:
        if (const auto* reverse = payload<ReverseMsg>(msg)) {
            // Any non-zero value becomes 1, which is also what toString prints.
            m_Reverse = reverse->ui8Reverse != 0 ? 1 : 0;
        }
        break;
    default:
        break;
    }
}

void PositioningSensorData::resetAfterCopy()
{
    // The values come from a default-built object, so the initialisers in the class stay the only
    // place that defines them. A new per-cycle field must be added to this list, or its value
    // carries over into the next cycle.
    const PositioningSensorData initial;
    m_Latitude = initial.m_Latitude;
    m_Longitude = initial.m_Longitude;
    m_Altitude = initial.m_Altitude;
    m_HDOP = initial.m_HDOP;
    m_NumSatellites = initial.m_NumSatellites;
    m_FixType = initial.m_FixType;
    m_GNSSTime = initial.m_GNSSTime;
    m_VelocityB = initial.m_VelocityB;
    m_AngVelSum = initial.m_AngVelSum;
    m_AngVelCount = initial.m_AngVelCount;
    // Sum and count must be reset together, otherwise the next mean would divide by the wrong
    // number.
    m_SpeedPulseSum = initial.m_SpeedPulseSum;
    m_SpeedPulseCount = initial.m_SpeedPulseCount;
    std::copy(std::begin(initial.m_Value48), std::end(initial.m_Value48), std::begin(m_Value48));
}

double PositioningSensorData::getMeanAngularVelocity() const
{
    return mean(m_AngVelSum, m_AngVelCount);
}

double PositioningSensorData::getMeanSpeedPulses() const
{
    return mean(m_SpeedPulseSum, m_SpeedPulseCount);
}

std::uint64_t PositioningSensorData::getValue48() const
{
    std::uint64_t value = 0;
    // The first byte ends up highest: the bytes 01 02 03 04 05 06 give 0x010203040506.
    for (const std::uint8_t byte : m_Value48) {
        value = value << 8 | byte;
    }
    return value;
}

void PositioningSensorData::setAVLearningResult(double variance, double scale, std::uint16_t normalisation,
                                                Sint32 time)
{
    // The final 1 sets the present mark. resetAfterCopy does not clear it, so a result stays until
    // the next one replaces it.
    m_AVLearning = AVLearningResult{variance, scale, normalisation, time, 1};
}

std::wstring PositioningSensorData::toString() const
{
    // Room for the widest doubles: swprintf fails rather than truncating.
    wchar_t text[kFormatRoom] = {};
    const int written = std::swprintf(text, kFormatRoom, kTextFormat, static_cast<int>(m_NumSatellites),
                                      static_cast<int>(m_HDOP), getMeanSpeedPulses(), getMeanAngularVelocity(),
                                      static_cast<int>(m_Reverse));
    // A formatting failure gives an empty string; longer text is cut to its first 100 characters.
    return written < 0 ? std::wstring() : std::wstring(text).substr(0, kTextLength);
}

}  // namespace vesktools
