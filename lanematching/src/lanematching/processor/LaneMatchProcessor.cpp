// The lane-match processor: candidates and enhanced position of a cycle from the map matcher's
// records, and the hand-over to the controller.
#include "lanematching/processor/LaneMatchProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "zel/common/units/CommonUnitRangeError.h"
#include "zel/pos/vp/records/vpplfldata.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpplsegment.h"

namespace zel::nav::sdk::positioning::lanematching {

namespace {

using zel::common::logging::LogLevel;
using zel::common::units::Angle;
using zel::common::units::Speed;
using zel::nav::middleware::interface::types::GeoPosition;

const char* const kTxtSpeedDR = "storeEnhancedPosition translation of speedDR failed with error: ";
const char* const kTxtSpeedGNSS = "storeEnhancedPosition translation of speedGNSS failed with error: ";

// Scaled by 1e9, this is 2^32 / 36000000 cut off after nine decimals, so 18000000 converts to
// 2147483647 and still fits 32 bits, where the exact ratio would give 2^31.
constexpr int64_t kGeoUnitsPerEngineUnit = 119304647111;
constexpr int64_t kEngineUnitScale = 1000000000;
constexpr int32_t kMaxLongitude = 18000000;
constexpr int32_t kMaxLatitude = 9000000;
/// Milli-degrees to the micro-degree value the enhanced position holds.
constexpr int32_t kHeadingScale = 1000;
constexpr int32_t kWholeDegreesToMilli = 1000;
constexpr uint32_t kOnRoad = 1;

/// The position check: coordinates in range and a symmetric positive-definite covariance.
bool validPosition(const FLPositionInfo& p)
{
    const double xx = p.adCovariance[0];
    const double xy = p.adCovariance[1];
    const double yx = p.adCovariance[2];
    const double yy = p.adCovariance[3];
    // The determinant alone is not enough: {-4, 0, 0, -9} gives 36, so both variances must be
    // positive too. A NaN in xy or yx fails the equality test.
    return p.i32Lon >= -kMaxLongitude && p.i32Lon <= kMaxLongitude && p.i32Lat >= -kMaxLatitude &&
           p.i32Lat <= kMaxLatitude && !std::isnan(xx) && !std::isnan(yy) && xx > 0.0 && yy > 0.0 && xy == yx &&
           xx * yy - xy * yx > 0.0;
}

GeoPosition converted(const FLPositionInfo& p)
{
    // Latitude goes first. Callers check validPosition beforehand, which keeps both coordinates in
    // the range toGeoUnits can convert.
    return GeoPosition(toGeoUnits(p.i32Lat), toGeoUnits(p.i32Lon));
}

/// The speed when valid and in range; the range error is logged and gives 0.
Speed checkedSpeed(uint8_t valid, int64_t value, const zel::common::logging::Logger& logger, const char* text)
{
    if (valid == 0) {
        return Speed(0);
    }
    // A plain cast could turn a huge value into a plausible one: 4294967301 would wrap to 5 and
    // pass, while the clamp makes it 2147483647.
    try {
        // Saturated to 32 bits, so that the unit's own check refuses what lies outside its range.
        return Speed(static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)));
    } catch (const zel::common::units::CommonUnitRangeError& e) {
        ZEL_LOG(logger, LogLevel::Error, text << e.getMessage());
        return Speed(0);
    }
}

}  // namespace

int32_t toGeoUnits(int32_t value)
{
    // Widened before multiplying, as the product needs 64 bits: 4500000 gives 536870911999500000,
    // and the division cuts it to 536870911.
    return static_cast<int32_t>(static_cast<int64_t>(value) * kGeoUnitsPerEngineUnit / kEngineUnitScale);
}

// The controller is made in the body because m_provider is declared after m_controller and would
// not yet be constructed in the initialiser list.
LaneMatchProcessor::LaneMatchProcessor()
{
    // Made last: the controller hands its (empty) segment list to the provider at once.
    m_controller = std::make_unique<LaneMatchingController>(&m_provider);
}

// Members are destroyed in reverse order, so m_provider would go before the controller that points
// to it. The reset ends the controller first.
LaneMatchProcessor::~LaneMatchProcessor() { m_controller.reset(); }

void LaneMatchProcessor::addCandidate(const PLOutCandidate& candidate, uint32_t ui32TimeStamp)
{
    PositionCandidate c;
    c.onRoad = static_cast<uint32_t>(candidate.state) == kOnRoad ? 1 : 0;
    c.probabilityValid = candidate.Probability != 0 ? 1 : 0;
    // Without a segment the link fields keep the defaults of PositionCandidate. Values are copied
    // out and the segment pointer is not kept.
    if (candidate.segment != nullptr) {
        c.startToEnd = candidate.segment->node1IsLinkStart;
        c.linkId = candidate.segment->linkId;
        c.linkAttribute = candidate.segment->attr26;
    }
    c.linkHeading = Angle(candidate.HeadingFromSegment * kWholeDegreesToMilli);
    c.positionValid = candidate.drPosValid;
    // The record holds longitude in position[0] and latitude in position[1], the reverse of the
    // constructor's order.
    c.position = GeoPosition(toGeoUnits(candidate.position[1]), toGeoUnits(candidate.position[0]));
    c.heading = Angle(candidate.HeadingFromFL * kWholeDegreesToMilli);
    c.probability = static_cast<uint16_t>(candidate.Probability);
    c.timeStamp = ui32TimeStamp;
    m_candidates.push_back(c);
}

void LaneMatchProcessor::storeEnhancedPosition(const PLFLData& flData, uint32_t ui32TimeStamp)
{
    // Filled as a fresh record and assigned whole at the end, so an invalid position or heading of
    // this cycle cannot leave the previous cycle's value behind.
    EnhancedPosition e;
    e.timeStamp = ui32TimeStamp;
    e.drPositionValid = validPosition(flData.dr) ? 1 : 0;
    if (e.drPositionValid != 0) {
        e.drPosition = converted(flData.dr);
    }
    e.gnssPositionValid = validPosition(flData.gps) ? 1 : 0;
    if (e.gnssPositionValid != 0) {
        e.gnssPosition = converted(flData.gps);
    }
    e.drSpeed = checkedSpeed(flData.speedValid, flData.speed, m_logger, kTxtSpeedDR);
    e.gnssSpeed = checkedSpeed(flData.gpsFlagA, flData.gpsSpeed, m_logger, kTxtSpeedGNSS);
    e.drHeading = Angle(flData.drHdgValid != 0 ? flData.drHdg * kHeadingScale : 0);
    e.gnssHeading = Angle(flData.gpsHdgValid != 0 ? flData.gpsHdg * kHeadingScale : 0);
    m_enhanced = e;
}

void LaneMatchProcessor::setCameraLaneData(const CameraInputData& cameraData, uint32_t ui32TimeStamp)
{
    if (m_controller) {
        (void)m_controller->setCameraLaneData(cameraData, ui32TimeStamp);
    }
}

int32_t LaneMatchProcessor::transformSegmentsToLMStructure(std::vector<LMSegment>& segments, uint32_t ui32Flags,
                                                           uint32_t ui32TimeStamp)
{
    return m_controller->transformSegmentsToLMStructure(segments, ui32Flags, ui32TimeStamp);
}

void LaneMatchProcessor::runLaneMatching(int32_t i32CandidateIndex)
{
    // Works on what addCandidate and storeEnhancedPosition left, so both come first. The index
    // must lie within 0 to 255, as it is passed on in 8 bits.
    if (m_controller) {
        (void)m_controller->runLaneMatching(m_candidates, &m_enhanced, static_cast<uint8_t>(i32CandidateIndex));
    }
}

}  // namespace zel::nav::sdk::positioning::lanematching
