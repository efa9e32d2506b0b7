/*
 * Fills the SDK's GNSS message either from a GNSS position with its quality record or from a
 * pose-graph estimate, and packs satellite lists into the same message. Input values are checked,
 * scaled to the message's integer units and saturated, and the bits of `MsgContentValidInfo` tell
 * which groups were filled. The GNSS path sets or clears its bits one by one and leaves the
 * satellite bit to `fillSatellites`, while the pose-graph path replaces the whole mask. Both
 * settle the time stamp through the shared `timeutils` instance and write the header last.
 */
#include "hybridmap/engine/messages/GnssMessageFill.h"

#include "hybridmap/engine/messages/Saturate.h"

#include "ara/log/logging.h"
#include "egodata/TEgoData.h"
#include "geo/GeoConstants.h"
#include "output/OutputHelpers.h"
#include "timeutils/timeutils.h"
#include "xog/services/common/values/PreciseLocalTime.h"
#include "xog/services/gnss/datatypes/Usable.h"

#include <array>
#include <cmath>
#include <cstring>
#include <ctime>

using pos::egodata::TEgoData;
using pos::egodata::TEgoValues;
using pos::egodata::EgoMask;
using pos::egodata::kAltitudeMask;
using pos::egodata::kLatMask;
using pos::egodata::kLonMask;
using pos::egodata::kVelocityXMask;
using pos::egodata::kVelocityYMask;
using pos::egodata::kVelocityZMask;
using pos::egodata::kYawMask;
using pos::egodata::kValueSet;
using pos::output::convertYawToHeading;
using pos::timeutils::timeutils;

namespace hybridmap::gnssmessage {

namespace {

namespace gnss = xog::services::gnss::datatypes;
using zel::nav::sdk::positioning::GNSSData;
using zel::nav::sdk::positioning::GNSSMessage;
using zel::nav::sdk::positioning::GNSSSatEntry;
using zel::nav::sdk::positioning::GNSSSatInfo;

// The bound is logged right behind these texts, hence the space at their end.
constexpr const char* kLatitudeClamped = "latitude clamped to value ";
constexpr const char* kLongitudeClamped = "longitude clamped to value ";
constexpr const char* kAltitudeClamped = "altitude clamped to value ";

/// Seconds from 1970 to the GPS epoch of 6 January 1980.
constexpr std::int64_t kGpsEpochSeconds = 315964800;
constexpr std::int64_t kSecondsPerWeek = 604800;
// The week number starts again at 0 after 1023.
constexpr std::int64_t kGpsWeekRollover = 1024;
constexpr std::uint16_t kTimeValidity = 4;
constexpr std::uint16_t kGnssSensorId = 1;
constexpr std::uint32_t kGnssSource = 2;
// The largest longitude, 180 degrees, gives 1800000000 and still fits a signed 32-bit field.
constexpr double kDegreesToDmd = 10000000.0;

/// The constellation bit of satellite systems 0 to 10.
constexpr std::array<std::int16_t, 11> kConstellationBits = {1, 4, 2, 8, 2048, 1024, 1024, 1024, 0, -32768, 1024};
/// `m_AntennaStatus` of antenna states 0 to 4.
constexpr std::array<std::uint32_t, 5> kAntennaStatus = {4, 1, 3, 2, 0};

/// The constellation flags of the quality record and their bits of `GNSSID`.
struct ConstellationFlag {
    // A pointer to member lets `constellationMask` go through the flags in one loop.
    zu::com::optional<bool> gnss::DT_positionsQuality_struct::*flag;
    std::uint32_t bit;
};
// Four flags share 0x0400, so ten flags give at most seven different bits. 0x8000 is the bit that
// the satellite table holds as -32768 in its signed 16-bit entries.
constexpr std::array<ConstellationFlag, 10> kConstellationFlags = {{
    {&gnss::DT_positionsQuality_struct::qualityFlag27, 0x0001},
    {&gnss::DT_positionsQuality_struct::qualityFlag25, 0x0002},
    {&gnss::DT_positionsQuality_struct::qualityFlag26, 0x0004},
    {&gnss::DT_positionsQuality_struct::qualityFlag23, 0x0008},
    {&gnss::DT_positionsQuality_struct::qualityFlag29, 0x0800},
    {&gnss::DT_positionsQuality_struct::qualityFlag32, 0x0400},
    {&gnss::DT_positionsQuality_struct::qualityFlag24, 0x0400},
    {&gnss::DT_positionsQuality_struct::qualityFlag28, 0x0400},
    {&gnss::DT_positionsQuality_struct::qualityFlag30, 0x0400},
    {&gnss::DT_positionsQuality_struct::qualityFlag31, 0x8000},
}};

/// The dilution values of the quality record and the message fields they fill.
struct DilutionValue {
    zu::com::optional<float> gnss::DT_positionsQuality_struct::*value;
    zu::com::optional<gnss::ValueType> gnss::DT_positionsQuality_struct::*type;
    std::uint16_t GNSSData::*field;
};
// A further dilution value needs only a row here, as `fillGnssDilution` checks, scales and stores
// each row alike.
constexpr std::array<DilutionValue, 4> kDilutionValues = {{
    {&gnss::DT_positionsQuality_struct::hDOP, &gnss::DT_positionsQuality_struct::hDOPValueType, &GNSSData::HDOP},
    {&gnss::DT_positionsQuality_struct::vDOP, &gnss::DT_positionsQuality_struct::vDOPValueType, &GNSSData::VDOP},
    {&gnss::DT_positionsQuality_struct::pDOP, &gnss::DT_positionsQuality_struct::pDOPValueType, &GNSSData::PDOP},
    {&gnss::DT_positionsQuality_struct::gDOP, &gnss::DT_positionsQuality_struct::gDOPValueType, &GNSSData::GDOP},
}};

/// The satellite counts of the quality record and the message fields they fill.
struct SatelliteCount {
    zu::com::optional<std::uint32_t> gnss::DT_positionsQuality_struct::*value;
    zu::com::optional<gnss::ValueType> gnss::DT_positionsQuality_struct::*type;
    std::int8_t GNSSData::*field;
};
constexpr std::array<SatelliteCount, 3> kSatelliteCounts = {{
    {&gnss::DT_positionsQuality_struct::satsInUse, &gnss::DT_positionsQuality_struct::satsInUseValueType,
     &GNSSData::NumSVUsed},
    {&gnss::DT_positionsQuality_struct::satsInView, &gnss::DT_positionsQuality_struct::satsInViewValueType,
     &GNSSData::NumSVVisible},
    {&gnss::DT_positionsQuality_struct::satsTracked, &gnss::DT_positionsQuality_struct::satsTrackedValueType,
     &GNSSData::NumSVAvailable},
}};

void setBit(std::uint64_t& mask, std::uint64_t bit, bool set)
{
    // Clearing matters as much as setting: a message that is filled again must not keep the bit of
    // a group that is now missing.
    mask = set ? (mask | bit) : (mask & ~bit);
}

/// `value` within [low, high]; a value beyond is set to the bound, which is logged.
double clamp(double value, double low, double high, const char* text)
{
    if (value > high) {
        ara::log::LogError() << text << high;
        return high;
    }
    if (value < low) {
        ara::log::LogError() << text << low;
        return low;
    }
    return value;
}

/// Latitude, longitude (degrees) and altitude (metres) into the position fields.
void fillPosition(GNSSData& data, double latitude, double longitude, double altitude)
{
    // Clamped in degrees before scaling, so that the log names the bound in the unit of the input:
    // 48.1 degrees are stored as about 481000000, and 95 degrees as 900000000.
    data.LatitudeDMD = saturate<std::int32_t>(clamp(latitude, -90.0, 90.0, kLatitudeClamped) * kDegreesToDmd);
    data.LongitudeDMD = saturate<std::int32_t>(clamp(longitude, -180.0, 180.0, kLongitudeClamped) * kDegreesToDmd);
    // Metres to millimetres: 512.5 becomes 512500.
    data.Height = saturate<std::int32_t>(clamp(altitude, -500.0, 10000.0, kAltitudeClamped) * 1000.0);
}

// Called once the time stamp is final, since both header times take the same value.
void fillHeader(GNSSMessage& message, std::uint32_t timeStamp)
{
    auto& header = message.m_SensorCommonData;
    header.Timestamp = timeStamp;
    header.ReceptionTimeStamp = timeStamp;
    header.SensorID = kGnssSensorId;
    header.DataUpdated = true;
    message.m_GNSSSatInfo.m_GNSSSource = kGnssSource;
}

// Must hold before `fillSatellite` is called, which reads these five optionals unchecked. The
// system and `satInfoValue6` come without a value type, so their presence is enough.
bool satelliteConverts(const gnss::DT_posGnssSatInfos_struct& entry)
{
    return gnss::isUsable(entry.satInfoValue1, entry.satInfoValue1ValueType) &&
           gnss::isUsable(entry.satInfoValue4, entry.satInfoValue4ValueType) &&
           gnss::isUsable(entry.satInfoValue7, entry.satInfoValue7ValueType) && entry.satInfoSystem.has_value() &&
           entry.satInfoValue6.has_value();
}

/// The satellite record: the 8-bit value 0, the signal, the id, the elevation, the azimuth, the
/// constellation bit and the three flags 1 (the last two of the SDK's four reserved bytes and
/// `used`).
void fillSatellite(GNSSSatEntry& record, const gnss::DT_posGnssSatInfos_struct& entry)
{
    record.reserved1 = 0;
    record.signalValue = static_cast<std::uint8_t>(*entry.satInfoValue7);
    record.satelliteId = static_cast<std::uint8_t>(*entry.satInfoValue6);
    record.elevationDeg = static_cast<std::int8_t>(static_cast<std::uint8_t>(*entry.satInfoValue4));
    record.azimuthDeg = static_cast<std::int16_t>(static_cast<std::uint16_t>(*entry.satInfoValue1));
    const std::int16_t constellation = satelliteConstellationBit(*entry.satInfoSystem);
    // Copies the 16-bit value into the first two reserved bytes in the machine's byte order; the
    // flags below take the other two.
    std::memcpy(record.reserved2, &constellation, sizeof constellation);
    record.reserved2[2] = 1;
    record.reserved2[3] = 1;
    record.used = 1;
}

// All or nothing: if one input is missing, no field is touched and the caller clears the position
// bit.
bool fillGnssPosition(GNSSData& data, const gnss::DT_positions_struct& p, const gnss::DT_positionsQuality_struct& q)
{
    if (!(gnss::isUsable(p.latitude, p.latitudeValueType) && gnss::isUsable(p.longitude, p.longitudeValueType) &&
          gnss::isUsable(p.altitudeWGS84, p.altitudeWGS84ValueType) &&
          gnss::isUsable(p.yawAngle, p.yawAngleValueType) && gnss::isUsable(p.speed2D, p.speed2DValueType) &&
          q.statusFixType.has_value())) {
        return false;
    }
    fillPosition(data, *p.latitude, *p.longitude, static_cast<double>(*p.altitudeWGS84));
    // Thousandths of a degree: 87.25 becomes 87250.
    data.Heading = saturate<std::int32_t>(static_cast<double>(*p.yawAngle) * 1000.0);
    // Metres per second to centimetres per second: 12.5 becomes 1250.
    data.Speed = saturate<std::uint32_t>(static_cast<double>(*p.speed2D) * 100.0);
    data.FixType = fixType(*q.statusFixType);
    return true;
}

// Takes each component by itself. One usable component is enough for true, and the others keep
// what the message held.
bool fillGnssVelocity(GNSSData& data, const gnss::DT_positions_struct& p)
{
    bool written = false;
    if (gnss::isUsable(p.velocityNorth, p.velocityNorthValueType)) {
        data.VelocityNorth = saturate<std::int32_t>(static_cast<double>(*p.velocityNorth) * 100.0);
        written = true;
    }
    if (gnss::isUsable(p.velocityEast, p.velocityEastValueType)) {
        data.VelocityEast = saturate<std::int32_t>(static_cast<double>(*p.velocityEast) * 100.0);
        written = true;
    }
    if (gnss::isUsable(p.velocityUp, p.velocityUpValueType)) {
        // The sign turns because the field counts downwards: 0.5 m/s up becomes -50.
        data.VelocityDown = saturate<std::int32_t>(-(static_cast<double>(*p.velocityUp) * 100.0));
        written = true;
    }
    return written;
}

bool fillGnssDilution(GNSSData& data, const gnss::DT_positionsQuality_struct& q)
{
    bool written = false;
    for (const DilutionValue& d : kDilutionValues) {
        if (gnss::isUsable(q.*d.value, q.*d.type)) {
            // Rounded: a float dilution of 0.9 is 0.8999999762, which truncated gives 89.
            data.*d.field = saturate<std::uint16_t>(std::round(static_cast<double>(*(q.*d.value)) * 100.0));
            written = true;
        }
    }
    // No row of `kDilutionValues` fills this field, so it is set to 0 on each call, even when the
    // result is false.
    data.TDOP = 0;
    return written;
}

bool fillGnssCounts(GNSSData& data, const gnss::DT_positionsQuality_struct& q)
{
    data.GNSSID = constellationMask(q);
    // The id is overwritten in any case; a single constellation flag makes the group valid even
    // when no count is usable.
    bool written = data.GNSSID != 0;
    for (const SatelliteCount& c : kSatelliteCounts) {
        if (gnss::isUsable(q.*c.value, q.*c.type)) {
            data.*c.field = static_cast<std::int8_t>(static_cast<std::uint8_t>(*(q.*c.value)));
            written = true;
        }
    }
    return written;
}

}  // namespace

std::int16_t satelliteConstellationBit(std::uint32_t system)
{
    // The size check guards the table access. System 9 gives -32768; system 8 gives 0, just as a
    // number beyond the table does.
    return system < kConstellationBits.size() ? kConstellationBits[system] : std::int16_t{0};
}

std::uint32_t constellationMask(const gnss::DT_positionsQuality_struct& quality)
{
    std::uint32_t mask = 0;
    for (const ConstellationFlag& f : kConstellationFlags) {
        // A flag that is absent counts as not set. With `qualityFlag27` and `qualityFlag26` true
        // the mask is 0x0001 | 0x0004 = 5.
        if ((quality.*f.flag).value_or(false)) {
            mask |= f.bit;
        }
    }
    return mask;
}

std::uint32_t antennaStatus(std::uint32_t status)
{
    // State 0 gives 4 and state 1 gives 1; state 4 and anything beyond the table give 0.
    return status < kAntennaStatus.size() ? kAntennaStatus[status] : 0u;
}

std::uint32_t fixType(std::uint32_t status)
{
    // The numbering differs only in part: 2 and 3 stay, 4 becomes 5, and any other status becomes
    // 0.
    switch (status) {
    case 2:
        return 2;
    case 3:
        return 3;
    case 4:
        return 5;
    default:
        return 0;
    }
}

void fillTimeFields(GNSSData& data, std::uint64_t timeUs)
{
    data.UTCTimeMS = timeUs / 1000u;
    data.TimeValidity = kTimeValidity;
    data.fTOW = 0;
    const std::int64_t unixSeconds = static_cast<std::int64_t>(timeUs / 1000000u);
    const std::int64_t s = unixSeconds - kGpsEpochSeconds;
    // For 1700000000 s since 1970, s is 1384035200, which is 2288 whole weeks; modulo 1024 the
    // field holds 240.
    data.GPSWeek = static_cast<std::int16_t>((s / kSecondsPerWeek) % kGpsWeekRollover);
    // The same example leaves 252800 s in the week; with 250 ms in `timeUs` the field holds
    // 252800250.
    data.iTOW = static_cast<std::uint32_t>((s % kSecondsPerWeek) * 1000 +
                                           static_cast<std::int64_t>((timeUs / 1000u) % 1000u));
    const std::time_t seconds = static_cast<std::time_t>(unixSeconds);
    std::tm calendar{};
    // `gmtime_r` writes into the local structure instead of a shared static one. If it fails, the
    // calendar fields keep their values, while the week and the time of week are already written.
    if (gmtime_r(&seconds, &calendar) == nullptr) {
        return;
    }
    // `tm_year` counts from 1900 and `tm_mon` from 0, so 123 and 10 become 2023 and 11.
    data.Year = static_cast<std::uint16_t>(calendar.tm_year + 1900);
    data.Month = static_cast<std::int8_t>(calendar.tm_mon + 1);
    data.Day = static_cast<std::int8_t>(calendar.tm_mday);
    data.Hour = static_cast<std::int8_t>(calendar.tm_hour);
    data.Minute = static_cast<std::int8_t>(calendar.tm_min);
    // `tm_sec` may be 60 for a leap second, which is held at 59.
    data.Second = static_cast<std::int8_t>(calendar.tm_sec > 59 ? 59 : calendar.tm_sec);
}

bool fillSatellites(GNSSMessage& message, const std::vector<gnss::DT_posGnssSatInfos_struct>& satellites)
{
    GNSSSatInfo& info = message.m_GNSSSatInfo;
    std::size_t count = 0;
    // The limit counts entries read, not entries converted, so later ones do not move up for those
    // that were skipped.
    for (std::size_t i = 0; i < satellites.size() && i < GNSSSatInfo::kMaxEntries; ++i) {
        if (satelliteConverts(satellites[i])) {
            // `count` trails `i` to leave no gaps: if entries 0 and 2 convert, they land in
            // records 0 and 1. Records past the count keep their old content.
            fillSatellite(info.m_GNSSSatEntries[count], satellites[i]);
            ++count;
        }
    }
    info.NumberOfSatInfos = static_cast<std::uint16_t>(count);
    // An empty list, or one where nothing converts, clears the bit left by an earlier call.
    setBit(message.m_SensorCommonData.MsgContentValidInfo, kSatellites, count > 0);
    return count > 0;
}

void fillFromGnss(GNSSMessage& message, const gnss::DT_positions_struct& position,
                  const gnss::DT_positionsQuality_struct& quality)
{
    timeutils& time = *timeutils::getInstance();
    GNSSData& data = message.m_GNSSData;
    std::uint64_t& mask = message.m_SensorCommonData.MsgContentValidInfo;

    // The fallback stamp for a record without usable time; a valid record time replaces it below.
    std::uint32_t timeStamp = time.refreshLastTimeMs();
    const bool timeValid =
        gnss::isUsable(position.preciseLocalTimeSeconds, position.preciseLocalTimeSecondsValueType) &&
        gnss::isUsable(position.preciseLocalTimeNanoseconds, position.preciseLocalTimeNanosecondsValueType);
    setBit(mask, kTime, timeValid);
    if (timeValid) {
        const auto us = static_cast<std::uint64_t>(xog::services::common::preciseLocalTimeUs(position));
        // The calendar fields take the time with the offset added, whereas `setLastTimeMs` is
        // given the time without it.
        fillTimeFields(data, time.addOffset(us));
        timeStamp = time.setLastTimeMs(us);
    }
    setBit(mask, kPosition, fillGnssPosition(data, position, quality));
    setBit(mask, kVelocity, fillGnssVelocity(data, position));
    setBit(mask, kDilution, fillGnssDilution(data, quality));
    // When the state is absent the bit is cleared and the old antenna status stays in the message.
    setBit(mask, kAntenna, quality.statusGNSSAntenna.has_value());
    if (quality.statusGNSSAntenna.has_value()) {
        message.m_GNSSSatInfo.m_AntennaStatus = antennaStatus(*quality.statusGNSSAntenna);
    }
    setBit(mask, kCounts, fillGnssCounts(data, quality));
    // Both accuracies are needed before either is written, and no validity bit is set for them.
    // Metres become millimetres: 1.25 gives 1250.
    if (gnss::isUsable(position.horizontalAccuracy, position.horizontalAccuracyValueType) &&
        gnss::isUsable(position.verticalAccuracy, position.verticalAccuracyValueType)) {
        data.AccuracyHor = saturate<std::uint32_t>(static_cast<double>(*position.horizontalAccuracy) * 1000.0);
        data.AccuracyVer = saturate<std::uint32_t>(static_cast<double>(*position.verticalAccuracy) * 1000.0);
    }
    fillHeader(message, timeStamp);
}

void fillFromEgoData(GNSSMessage& message, const TEgoData& estimate, std::optional<double> speed)
{
    timeutils& time = *timeutils::getInstance();
    GNSSData& data = message.m_GNSSData;
    // Tests only the `kValueSet` bit of a mask; other bits in it do not matter here.
    const auto valid = [&estimate](EgoMask mask) { return (estimate.validityMasks[mask] & kValueSet) != 0; };
    const TEgoValues values = estimate.values;
    const auto stamp = static_cast<std::uint64_t>(estimate.timeStamp);

    fillTimeFields(data, time.addOffset(stamp));
    const std::uint32_t timeStamp = time.setLastTimeMs(stamp);

    // Starts from the fixed bits instead of the message's old mask; position and velocity are
    // added only as their inputs prove valid.
    std::uint64_t mask = kPoseGraphFixedBits;
    if (valid(kAltitudeMask) && valid(kLatMask) && valid(kLonMask) && valid(kVelocityXMask) && valid(kYawMask)) {
        fillPosition(data, values.LAT, values.LON, values.altitude);
        data.Heading = saturate<std::int32_t>(convertYawToHeading(values.Yaw) * 1000.0);
        // Without a lateral velocity the size of the forward one has to do: 3 and 4 m/s give 5
        // m/s, 3 m/s alone gives 3.
        const double estimated = valid(kVelocityYMask) ? std::hypot(values.velocityX, values.velocityY)
                                                       : std::fabs(values.velocityX);
        // The field is unsigned, so a given speed of -2.5 m/s is stored as 250; the direction
        // comes back in `along`.
        data.Speed = saturate<std::uint32_t>(std::fabs(speed.value_or(estimated)) * 100.0);
        data.FixType = 3;
        mask |= kPosition;
    }
    if (valid(kVelocityXMask) && valid(kVelocityYMask) && valid(kYawMask)) {
        // Cuts the heading to whole degrees before the split: 87650 becomes 87.
        const std::uint32_t wholeDegrees = static_cast<std::uint32_t>(data.Heading) / 1000u;
        const double r = wholeDegrees * pos::geo::kPi / 180.0;
        // Heading and speed are read back from the message, so this step has to follow the
        // position block. A speed of -2.5 m/s at heading 90 gives -250, which goes into the east
        // component; with no speed given the vehicle counts as moving forward.
        const double along = speed.value_or(1.0) < 0.0 ? -1.0 * data.Speed : 1.0 * data.Speed;
        data.VelocityNorth = saturate<std::int32_t>(along * std::cos(r));
        data.VelocityEast = saturate<std::int32_t>(along * std::sin(r));
        mask |= kVelocity;
    }
    if (valid(kVelocityZMask)) {
        data.VelocityDown = saturate<std::int32_t>(values.velocityZ * 100.0);
        // A vertical velocity alone is enough to set the velocity bit.
        mask |= kVelocity;
    }
    // Fixed values, as the estimate is not asked for any dilution; in the hundredths used by
    // `fillGnssDilution`, 110 stands for 1.10.
    data.HDOP = data.VDOP = data.PDOP = data.GDOP = data.TDOP = 110;
    data.NumSVUsed = data.NumSVVisible = data.NumSVAvailable = 15;
    // The bits 0x0001 and 0x0004 of `kConstellationFlags`.
    data.GNSSID = 5;
    message.m_GNSSSatInfo.m_AntennaStatus = 1;
    // Assigned as a whole, which also drops a satellite bit set earlier on the same message.
    message.m_SensorCommonData.MsgContentValidInfo = mask;
    fillHeader(message, timeStamp);
}

}  // namespace hybridmap::gnssmessage
