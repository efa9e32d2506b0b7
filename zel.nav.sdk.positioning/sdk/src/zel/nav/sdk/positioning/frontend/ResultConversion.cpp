// The conversion of a framework calculation result into the SDK's records.
#include "zel/nav/sdk/positioning/frontend/ResultConversion.h"

#include <cmath>
#include <exception>

#include "veskcore/positioning/Candidate.h"
#include "veskcore/positioning/Error.h"
#include "vesktools/PositioningData.h"
#include "zel/common/errors/BaseException.h"
#include "zel/common/system/Clock.h"
#include "zel/common/system/TimeValue.h"
#include "zel/common/units/CommonUnitRangeError.h"
#include "zel/common/units/UnitSupport.h"
#include "zel/nav/sdk/positioning/frontend/SdkLoggers.h"

namespace zel::nav::sdk::positioning {

namespace {

using zel::common::logging::LogLevel;
using zel::common::units::Angle;
using zel::common::units::Distance;
using zel::common::units::eDistanceUnit;
using zel::common::units::Speed;
using zel::nav::middleware::interface::types::GeoPosition;

constexpr const char* kCandidateFailedText = "convertVeskCandidate failed  with error: ";
// The bracket opened here is closed by the log line that appends the altitude, so the two texts
// have to change together.
constexpr const char* kInvalidAltitudeText = "convertVeskCandidate detected invalid altitude [";
constexpr const char* kHeightErrorText = "convertVeskCandidate set height error: ";
constexpr const char* kDRFailedText = "convert DR data failed  with error: ";

// Sentinel for a missing heading, speed or distance. It is tested before the value reaches a unit
// type, and a match is replaced by 0, so readers of the records can't tell a missing value from a
// real 0.
constexpr std::int32_t kNoValue = veskcore::Candidate::kNoValue;
constexpr std::int32_t kNoProbability = veskcore::Candidate::kInvalidProbability;
// The sentinel after the same division that candidateHeading applies, because that function
// compares whole degrees and not the raw value.
constexpr std::int32_t kNoHeadingDegrees = kNoValue / 1000;
/// Sensor altitudes below this (cm) are no altitude.
constexpr std::int32_t kLowestAltitude = -449999;
constexpr std::int32_t kThreeDimensionalFix = 3;
/// A dead-reckoning speed (cm/s) outside this range is taken as 0.
constexpr double kDRSpeedLimit = 100000.0;
/// 1e-5 degree to middleware units.
constexpr std::int64_t kGeoUnitsPerEngineUnit = 119304647111;
// Divisor belonging to kGeoUnitsPerEngineUnit: together they form the factor 119.304647111 in
// integer arithmetic, without floating-point rounding.
constexpr std::int64_t kGeoScale = 1000000000;

/// Direction modifiers of the start-to-end flag.
constexpr std::int32_t kModifierKeep = 0;
constexpr std::int32_t kModifierInvert = 1;

/// The candidate heading in whole degrees, times 1000; none gives 0.
Angle candidateHeading(std::int32_t milliDegrees)
{
    // Integer division truncates towards zero: 123456 becomes 123 and is returned as 123000, while
    // -1500 becomes -1 and is returned as -1000.
    std::int32_t degrees = milliDegrees / 1000;
    if (degrees == kNoHeadingDegrees) {
        degrees = 0;
    }
    return Angle(degrees * 1000);
}

Speed candidateSpeed(std::int32_t speed)
{
    return Speed(speed == kNoValue ? 0 : speed);
}

/// A floating value times the factor as a count of the unit, truncated, after the unit's range
/// check (NaN and values beyond 32 bits fail it).
template <typename Unit>
Unit fromFloating(double value, double factor)
{
    // The range check comes before the narrowing cast, since casting an out-of-range double to an
    // integer is undefined. A failed check throws, so callers need a handler, as convertDRData
    // has. For example, 13.897 with factor 100 gives the count 1389.
    return Unit(static_cast<std::int32_t>(zel::common::units::checkedCountFromFloating(
        value * factor, Unit::Traits::rangeName(), Unit::kMinimum, Unit::kMaximum,
        Unit::Traits::symbol(Unit::kCountUnit))));
}

Distance distanceFromMetres(double metres)
{
    // Checks the value in metres first, so that an error is raised against the unit the caller
    // supplied; fromFloating then checks the centimetre count again. 12.349 m becomes 1234.
    Distance::checkRange(metres, static_cast<std::int32_t>(eDistanceUnit::Meter));
    return fromFloating<Distance>(metres, 100.0);
}

GeoPosition fromEngineUnits(std::int32_t latitude, std::int32_t longitude)
{
    // Widening to 64 bits before multiplying is essential, and multiplying before dividing keeps
    // the precision. 50 degrees arrive as 5000000 and give 596523235; 180 degrees arrive as
    // 18000000 and give 2147483647, the largest 32-bit value, so a larger input no longer fits the
    // cast.
    return GeoPosition(static_cast<std::int32_t>(std::int64_t{latitude} * kGeoUnitsPerEngineUnit / kGeoScale),
                       static_cast<std::int32_t>(std::int64_t{longitude} * kGeoUnitsPerEngineUnit / kGeoScale));
}

/// km/h of a speed in cm/s, rounded half away from zero.
std::int64_t kilometresPerHour(const Speed& speed)
{
    // One cm/s is 0.036 km/h, hence 36 here and 1000 below. The product is formed in 64 bits so
    // that a large count can't overflow.
    const std::int64_t scaled = std::int64_t{speed.getCount()} * 36;
    // Adding half the divisor with the sign of the value turns truncation into rounding: 125 cm/s
    // gives 4500, then 5000, then 5, and -125 cm/s gives -5.
    return (scaled + (scaled < 0 ? -500 : 500)) / 1000;
}

void logBestCandidate(const PositionCandidate& best)
{
    // Altitude and heading are cut to whole metres and degrees for the log only; the record keeps
    // its full counts. The int{} conversions make the flags print as numbers even if their type is
    // a character type.
    SDK_TIMED_LOG(sdkLogger(), LogLevel::Info,
                  "BestMapMatchedCandidate BeforePublish: ((lat, lon :"
                      << best.position.getLatitudeInDegrees() << ", " << best.position.getLongitudeInDegrees()
                      << " ) | (Altitude: " << best.altitude.getCount() / 100
                      << " ) | (Heading: " << best.heading.getCount() / 1000 << " ) |" << best.linkId
                      << "| (StartToEnd: " << int{best.startToEnd}
                      << ") | (DistFromStartOfLink: " << best.distFromStartOfLink.getCount()
                      << "cm) | (Speed: " << kilometresPerHour(best.speed) << " kmph)| (OnRoad: " << int{best.onRoad}
                      << ") | (Prob: " << best.probability << ").");
    const CandidateLaneData& lane = best.laneData;
    // Lane details are logged only when marked valid. The altitude in that line is the candidate's
    // own, and a StartToEnd other than 1 is printed as 0.
    if (lane.laneDataValid != 0) {
        SDK_TIMED_LOG(sdkLogger(), LogLevel::Info,
                      "BestLaneCandidate BeforePublish: ((lat, lon :"
                          << lane.position.getLatitudeInDegrees() << ", " << lane.position.getLongitudeInDegrees()
                          << " ) | (Altitude: " << best.altitude.getCount() / 100
                          << " ) | (Heading: " << lane.Heading.getCount() / 1000 << " ) | " << lane.roadFeatureId
                          << "| (LaneGroupId: " << lane.LaneGroupId
                          << ") | (StartToEnd: " << (lane.StartToEnd == 1 ? 1 : 0)
                          << ") | ( LaneIndex: " << int{lane.LaneIndex}
                          << " ) | (DistTravelledOnLane: " << lane.DistTravelledOnLane.getCount() << "cm) ).");
    }
}

/// The unit code of a wheel as the SDK states it.
std::int32_t unitState(std::int32_t code)
{
    // Codes 1 and 2 pass through; anything else, negative codes included, becomes 0.
    return code == 1 || code == 2 ? code : 0;
}

std::int32_t processorState(std::int32_t state)
{
    // Here the catch-all is 2, unlike the 0 of unitState and drSource, because 0 is itself a state
    // that passes through.
    return state == 0 || state == 1 ? state : 2;
}

std::int32_t drSource(std::int32_t source)
{
    return source == 1 || source == 2 ? source : 0;
}

}  // namespace

void convertVeskCandidate(const veskcore::Candidate& candidate, const vesktools::PositioningSensorData* pSensorData,
                          std::int32_t& lastValidAltitude, PositionCandidate& record)
{
    try {
        // Heading, speed and position are obtained before the first write to the record, so an
        // exception from one of them leaves the record untouched.
        const Angle heading = candidateHeading(candidate.getHeading());
        const Speed speed = candidateSpeed(candidate.getSpeed());
        const GeoPosition position = candidate.getGeoPosition();

        // Stays default-constructed when there is no sensor data or when the sensor altitude fails
        // the range check; lastValidAltitude is then neither used nor changed.
        Distance altitude;
        if (pSensorData != nullptr) {
            const std::int32_t sensorAltitude = pSensorData->getAltitude();
            // Only the low byte of the fix type counts, so 0x0103 is treated as 3. Both conditions
            // must hold, otherwise the remembered altitude is used.
            if (sensorAltitude >= kLowestAltitude && (pSensorData->getFixType() & 0xFF) == kThreeDimensionalFix) {
                try {
                    altitude = Distance(sensorAltitude);
                    // Must follow the construction above: if that throws, the remembered altitude
                    // keeps its previous good value.
                    lastValidAltitude = sensorAltitude;
                } catch (const zel::common::units::CommonUnitRangeError& error) {
                    SDK_TIMED_LOG(sdkLogger(), LogLevel::Error, kHeightErrorText << error.getMessage());
                }
            } else {
                altitude = Distance(lastValidAltitude);
                SDK_TIMED_LOG(sdkLogger(), LogLevel::Info,
                              kInvalidAltitudeText << sensorAltitude / 1000 << " m]");
            }
        }

        record.onRoad = candidate.isOnRoad() ? 1 : 0;
        record.linkId = candidate.getGlobalLinkId();
        // The segment value is used only for an on-road candidate whose link has a valid domain;
        // otherwise the attribute is 0.
        record.linkAttribute =
            candidate.isOnRoad() && candidate.getLinkId().domainId.isValid() ? candidate.getSegmentValue() : 0;
        // Truncated to whole degrees before scaling, like the candidate heading: 87.9 degrees
        // becomes 87000.
        record.linkHeading = Angle(static_cast<std::int32_t>(std::trunc(candidate.getSegmentHeadingDegrees())) * 1000);
        // With an invalid position these three fields keep what the caller's record already held,
        // so a reused record would show its old position. convertCandidates passes a fresh one
        // each time.
        if (candidate.isGeoPositionValid()) {
            record.position = position;
            record.heading = heading;
            record.altitude = altitude;
        }
        record.positionValid = 0;
        record.probability = static_cast<std::uint16_t>(candidate.getProbability() & 0xFF);
        // Validity is decided on the unmasked probability, while the stored value is only its low
        // byte, so the stored number alone can't show that the probability is missing.
        record.probabilityValid = candidate.getProbability() != kNoProbability ? 1 : 0;
        record.speed = speed;
        record.timeStamp = static_cast<std::uint32_t>(candidate.getTimeStamp());

        const std::int32_t distance = candidate.getDistanceFromLinkStart();
        record.distFromStartOfLink = Distance(distance == kNoValue ? 0 : distance);

        // The modifier decides how the candidate's own flag is read: keep copies it, invert flips
        // it, and any other value ignores it and reports 1.
        switch (candidate.getDirection()) {
        case kModifierKeep:
            record.startToEnd = candidate.isStartToEnd() ? 1 : 0;
            break;
        case kModifierInvert:
            record.startToEnd = candidate.isStartToEnd() ? 0 : 1;
            break;
        default:
            record.startToEnd = 1;
            break;
        }
        record.laneData = candidate.getLaneData();
    } catch (const zel::common::errors::BaseException& error) {
        SDK_TIMED_LOG(sdkLogger(), LogLevel::Error, kCandidateFailedText << error.getMessage());
    } catch (const std::exception& error) {
        SDK_TIMED_LOG(sdkLogger(), LogLevel::Error, kCandidateFailedText << error.what());
    } catch (...) {
        SDK_TIMED_LOG(sdkLogger(), LogLevel::Error, kCandidateFailedText);
    }
}

std::vector<PositionCandidate> convertCandidates(const vesktools::PositioningData& data,
                                                 std::int32_t& lastValidAltitude)
{
    std::vector<PositionCandidate> records;
    vesktools::CandidateStore* pStore = data.getCandidates();
    if (pStore == nullptr) {
        return records;
    }
    const veskcore::Sint32 count = pStore->size();
    // A negative count would turn into a huge size when cast, and reserve would throw out of this
    // function, which has no handler.
    records.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    for (veskcore::Sint32 index = 0; index < count; ++index) {
        veskcore::Error error;
        const veskcore::Candidate* pCandidate = pStore->getCandidate(index, &error);
        // Missing entries are skipped, so the list can be shorter than the store and a record's
        // index may differ from the store's.
        if (pCandidate == nullptr) {
            continue;
        }
        PositionCandidate record;
        // A failed conversion is only logged inside, so the partly filled record is still
        // appended. lastValidAltitude carries over from one candidate to the next and to the
        // caller's next result.
        convertVeskCandidate(*pCandidate, data.getSensorData(), lastValidAltitude, record);
        // Tests the store index, not the list position: if the first entry is missing, no
        // candidate is logged.
        if (index == 0) {
            logBestCandidate(record);
        }
        records.push_back(record);
    }
    return records;
}

void convertDRData(const vesktools::PositioningData& data, IGNSSTimeProvider* pTimeProvider, DRData& record)
{
    const vesktools::DRData& block = data.getDRData();
    try {
        vesktools::CandidateStore* pStore = data.getCandidates();
        // hasCandidates is asked first, so the store pointer is dereferenced only when there is a
        // candidate. A null result selects the dead-reckoning block.
        const veskcore::Candidate* pBest = data.hasCandidates() ? pStore->getFirst() : nullptr;
        if (pBest != nullptr) {
            record.position = pBest->isGeoPositionValid() ? pBest->getGeoPosition() : GeoPosition();
            record.altitude = Distance();
            record.heading = candidateHeading(pBest->getHeading());
            record.speed = candidateSpeed(pBest->getSpeed());
        } else {
            record.position = fromEngineUnits(block.latitude, block.longitude);
            record.altitude = Distance(block.altitude, eDistanceUnit::Meter);
            // Unlike candidateHeading, this keeps the thousandths of a degree and compares the raw
            // value with the sentinel.
            record.heading = Angle(block.heading == kNoValue ? 0 : block.heading);
            const double speed = std::trunc(double{block.speed} * 100.0);
            // The comparison is false for NaN, which therefore also gives 0, and the cast sees
            // only values that fit. Truncation comes first, so 100000.4 cm/s still counts as
            // within the limit.
            record.speed = Speed(std::fabs(speed) <= kDRSpeedLimit ? static_cast<std::int32_t>(speed) : 0);
        }
        // From here on an out-of-range value throws instead of becoming 0, and the fields after
        // the failing one are not written.
        record.velocityNorth = fromFloating<Speed>(block.velocityCos, 100.0);
        record.velocityEast = fromFloating<Speed>(block.velocitySin, 100.0);
        record.velocityUp = fromFloating<Speed>(block.velocityUp, 100.0);
        record.speedDeviation = fromFloating<Speed>(block.speedStdDev, 100.0);
        record.headingDeviation = fromFloating<Angle>(block.headingStdDev, 1000.0);
        record.reservedDistance1 = distanceFromMetres(block.reservedDistances[0]);
        record.reservedDistance2 = distanceFromMetres(block.reservedDistances[1]);
        record.positionAccuracy = data.getPositionAccuracy();
    } catch (const zel::common::errors::BaseException& error) {
        SDK_TIMED_LOG(sdkLogger(), LogLevel::Error, kDRFailedText << error.getMessage());
        // Returning here also skips the time stamp, latency and source below, so after a failure
        // they keep the caller's values.
        return;
    } catch (const std::exception& error) {
        SDK_TIMED_LOG(sdkLogger(), LogLevel::Error, kDRFailedText << error.what());
        return;
    } catch (...) {
        SDK_TIMED_LOG(sdkLogger(), LogLevel::Error, kDRFailedText);
        return;
    }

    std::int64_t gnssTime = 0;
    // The null test must come first. Any provider result other than kTimeValid falls back to the
    // system clock in milliseconds.
    if (pTimeProvider != nullptr && pTimeProvider->getGNSSTime(gnssTime) == IGNSSTimeProvider::kTimeValid) {
        record.timeStamp = gnssTime;
    } else {
        zel::common::system::TimeValue now;
        zel::common::system::getSystemTimeValue(now);
        record.timeStamp = now.toMilliseconds();
    }
    record.latency = static_cast<std::uint32_t>(block.latency);
    record.source = drSource(block.source);
}

void convertSensorStatus(const vesktools::PositioningData& data, SensorStatusData& record)
{
    const vesktools::WheelSensorStatus& status = data.getSensorStatus();
    for (int i = 0; i < 3; ++i) {
        record.header[i] = static_cast<float>(status.header[i]);
    }
    for (int wheel = 0; wheel < SensorStatusData::kWheels; ++wheel) {
        const vesktools::WheelStatus& in = status.wheels[wheel];
        SensorStatusData::WheelStatus& out = record.wheels[wheel];
        // The counter is narrowed to 16 bits, so a value above 65535 wraps: 65537 would be stored
        // as 1.
        out.calibrationCounter = static_cast<std::uint16_t>(in.calibrationCounter);
        out.calibrationValue = static_cast<float>(in.calibrationValue);
        out.unitState = unitState(in.unitCode);
        out.processorState = processorState(in.state);
    }
}

void convertCalculationInfo(const vesktools::PositioningData& data, CalculationInfo& record)
{
    record.distancePerPulse = data.getDistPerPulse();
    record.learnLevel = data.getLearnLevel();
}

}  // namespace zel::nav::sdk::positioning
