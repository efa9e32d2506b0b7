// The conversion of the SDK's sensor records into the engine's sensor messages.
#include "zel/nav/sdk/positioning/frontend/SensorMessageConversion.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>

namespace zel::nav::sdk::positioning {

namespace {

/// The engine validity of the SDK validity states 0 to 5.
constexpr std::array<std::int32_t, 6> kValidityTable = {0, 1, 2, 3, 2, 2};

constexpr std::uint8_t kPositionMask = 0x87;
// Adds 0x40 to kPositionMask; buildGPSPosition picks it on the same condition on which it fills
// the time of week, so mask and fields stay in step.
constexpr std::uint8_t kPositionMaskWithTime = 0xC7;
constexpr std::uint16_t kDilutionMask = 0x2C7;
// Adds 0x10 to kDilutionMask, for a message whose aui16Dop[4] is not zero.
constexpr std::uint16_t kDilutionMaskWithGDOP = 0x2D7;
constexpr std::uint16_t kDilutionFifthValueBit = 0x8;
constexpr std::uint8_t kTimeMask = 0x0F;
constexpr std::uint8_t kVelocityMask = 0xDF;
constexpr std::uint8_t kSatelliteMask = 0x1F;
// Keeps the low 16 bits of FixType, so the unusable mark in bit 16 does not disturb the comparison
// with 2 and 3.
constexpr std::uint32_t kFixTypeMask = 0xFFFF;
constexpr std::uint32_t kFix2D = 2;
constexpr std::uint32_t kFix3D = 3;
/// The SDK's GNSS message carries each dilution in hundredths.
constexpr std::uint32_t kSdkDilutionScale = 100;

/// Engine wheel index of the SDK wheel ids 0 to 3; others are unknown.
constexpr std::array<std::uint32_t, 4> kWheelTable = {VP_DWS_WHEEL_LEFT_FRONT, VP_DWS_WHEEL_RIGHT_FRONT,
                                                      VP_DWS_WHEEL_LEFT_REAR, VP_DWS_WHEEL_RIGHT_REAR};

/// Line kind L3: 1 to 4 kept, anything else 5.
constexpr std::uint32_t kLaneKindMax = 4;
/// Line class L8: 0 to 6 kept, anything else 7.
constexpr std::int8_t kLaneClassMax = 6;

// Takes a mask, not a bit index; a mask of several bits would already pass with one of them set.
bool hasBit(const SensorCommonData& header, std::uint64_t bit)
{
    return (header.MsgContentValidInfo & bit) != 0;
}

// Keeps the low 32 bits of the 64-bit stamp, so 4294967297 becomes 1. Times compared with the
// result must be 32-bit milliseconds of the same clock.
std::uint32_t timeStampOf(const SensorCommonData& header)
{
    return static_cast<std::uint32_t>(header.Timestamp);
}

/// Hundredths of the SDK's GNSS message into the engine's dilution scale, cut to 16 bits.
std::uint16_t engineDilution(std::uint16_t hundredths)
{
    // The scale is divided first, in integers, so the factor is exact only while VP_GPS_DOP_SCALE
    // is a multiple of 100. With a scale of 1000, 90 hundredths would become 900.
    return static_cast<std::uint16_t>(hundredths * (VP_GPS_DOP_SCALE / kSdkDilutionScale));
}

/// The validity and error-cause words that the satellite message keeps in its last bytes.
void setSatelliteValidity(GPSSatMsg_t& msg, std::int32_t validity)
{
    const std::uint32_t errorCause = 0;
    // Validity goes into bytes 0 to 3 and the error cause into bytes 4 to 7, in native byte order.
    // memcpy is used because a byte array need not be aligned for 32-bit access; a reader has to
    // use the same offsets.
    std::memcpy(msg.aui8Reserved, &validity, sizeof validity);
    std::memcpy(msg.aui8Reserved + sizeof validity, &errorCause, sizeof errorCause);
}

/// Seconds since 1970 of the UTC calendar fields; false for fields out of range.
bool calendarSeconds(const GNSSData& gnss, std::uint32_t& seconds)
{
    // Second 60 is let through for leap seconds; timegm carries it into the next minute.
    if (gnss.Year < 1970 || gnss.Month < 1 || gnss.Month > 12 || gnss.Day < 1 || gnss.Day > 31 || gnss.Hour < 0 ||
        gnss.Hour > 23 || gnss.Minute < 0 || gnss.Minute > 59 || gnss.Second < 0 || gnss.Second > 60) {
        return false;
    }
    std::tm calendar{};
    // std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
    calendar.tm_year = gnss.Year - 1900;
    calendar.tm_mon = gnss.Month - 1;
    calendar.tm_mday = gnss.Day;
    calendar.tm_hour = gnss.Hour;
    calendar.tm_min = gnss.Minute;
    calendar.tm_sec = gnss.Second;
    calendar.tm_isdst = 0;
    // timegm reads the fields as UTC, whereas mktime would apply the local time zone.
    const std::time_t time = timegm(&calendar);
    // The result has to fit 32 unsigned bits, which ends in February 2106. On every false return
    // the caller's seconds stay untouched.
    if (time < 0 || static_cast<std::uint64_t>(time) > UINT32_MAX) {
        return false;
    }
    seconds = static_cast<std::uint32_t>(time);
    return true;
}

/// Stamps an engine GNSS message from the record when its content bit is set; otherwise marks it invalid and
/// returns false.
template <typename Msg>
bool stampGnss(Msg& msg, const GNSSMessage& message, std::uint64_t contentBit, std::uint32_t nowMs)
{
    // With the bit clear only the status is written, so the other fields keep the values the
    // message was created with. The satellite message does not come through here, because its
    // validity sits in its reserved bytes.
    if (!hasBit(message.m_SensorCommonData, contentBit)) {
        msg.ui32Status = kEngineInvalid;
        return false;
    }
    msg.ui32TimeStamp = timeStampOf(message.m_SensorCommonData);
    msg.ui32CorrectedTime = gnssAge(message, nowMs);
    return true;
}

/// The GPS time of week in milliseconds and in whole seconds.
template <typename Msg>
void setTimeOfWeek(Msg& msg, std::uint32_t iTOW)
{
    msg.ui32TowMillis = iTOW;
    // Whole seconds are cut, not rounded: 345678901 ms gives 345678 s.
    msg.ui32TowSeconds = iTOW / 1000;
}

// Fills the part that exists once per message. Validity and error cause describe the record as a
// whole; which line values count is decided separately in fillCameraLine.
void fillCameraHeader(zel::pos::vp::CameraSensorMsg_t& msg, const OpticalLaneMarkingData& data)
{
    const SensorCommonData& header = data.m_SensorCommonData;
    msg.ui32TimeStamp = timeStampOf(header);
    msg.ui32StatusCode = static_cast<std::uint32_t>(engineValidity(header.ValidityState));
    msg.ui32Value3 = header.ErrorCause;
    msg.ui16Value4 = header.MsgSeqCount;
    msg.ui16Value5 = static_cast<std::uint16_t>(header.SensorID);
}

// Copies each value only when its content bit is set in this record's own header. A value whose
// bit is clear leaves the line's default in place, so the line must be freshly initialised before
// the call.
void fillCameraLine(zel::pos::vp::CameraLine_t& line, const OpticalLaneMarkingData& data)
{
    const SensorCommonData& header = data.m_SensorCommonData;
    // Turns a bit index into the mask that hasBit expects; the 64-bit one keeps the shift valid
    // for indexes above 31.
    const auto bit = [&header](unsigned index) { return hasBit(header, std::uint64_t{1} << index); };
    if (bit(0)) {
        line.ui16Value1 = data.L1;
    }
    if (bit(1)) {
        line.ui16Value2 = data.L2;
    }
    if (bit(2)) {
        // Zero counts as unknown here: 3 stays 3, while 0 and 9 both give CAMERA_CODE1_NONE.
        line.ui8Code1 = data.L3 >= 1 && data.L3 <= kLaneKindMax ? static_cast<std::uint8_t>(data.L3)
                                                                   : zel::pos::vp::CAMERA_CODE1_NONE;
    }
    if (bit(3)) {
        line.ui16Value3 = data.L4;
    }
    if (bit(4)) {
        line.ui32Value4 = data.L5;
    }
    if (bit(5)) {
        line.ui32Value5 = data.L5;
    }
    if (bit(6)) {
        line.ui8Value6 = data.L7;
    }
    if (bit(7)) {
        // Unlike L3, zero is a valid class. L8 is signed, so the range is tested before the cast;
        // -1 gives CAMERA_CODE2_NONE instead of turning into 255.
        line.ui8Code2 = data.L8 >= 0 && data.L8 <= kLaneClassMax ? static_cast<std::uint8_t>(data.L8)
                                                                   : zel::pos::vp::CAMERA_CODE2_NONE;
    }
    if (bit(8)) {
        line.ui32Value7 = data.L9;
    }
}

}  // namespace

// The size test guards the table access, so a state added to the SDK counts as invalid until
// kValidityTable gets an entry for it.
std::int32_t engineValidity(std::uint32_t sdkValidityState)
{
    return sdkValidityState < kValidityTable.size() ? kValidityTable[sdkValidityState] : kEngineInvalid;
}

// Bit 16 overrules the fix type: 3 is valid, but 0x10003 is invalid although its low 16 bits are
// still 3.
std::int32_t gnssValidity(std::uint32_t fixType)
{
    const std::uint32_t fix = fixType & kFixTypeMask;
    return (fixType & GNSSData::kFixUnusable) == 0 && (fix == kFix2D || fix == kFix3D) ? kEngineValid
                                                                                        : kEngineInvalid;
}

std::uint32_t gnssAge(const GNSSMessage& message, std::uint32_t nowMs)
{
    const std::uint32_t stamp = timeStampOf(message.m_SensorCommonData);
    // The smaller value is taken from the larger one, so a stamp slightly ahead of now does not
    // wrap to a huge age. Stamp 1000 and now 1250, or the reverse, both give 250; with an m_Age of
    // 40 the result is 290.
    const std::uint32_t distance = stamp > nowMs ? stamp - nowMs : nowMs - stamp;
    return message.m_GNSSSatInfo.m_Age + distance;
}

// Once the content bit is set, the coordinates are filled even for an unusable fix; ui32Status and
// ui32FixWord alone tell the engine whether to use them.
GPSPositionMsg buildGPSPosition(const GNSSMessage& message, std::uint32_t nowMs)
{
    GPSPositionMsg out;
    GPSPositionMsg_t& msg = out.m_msg;
    const GNSSData& gnss = message.m_GNSSData;
    if (!stampGnss(msg, message, kGNSSValidPosition, nowMs)) {
        return out;
    }
    msg.ui8ValidMask = gnss.TimeValidity != 0 ? kPositionMaskWithTime : kPositionMask;
    // Coarse fields are in 1e-5 degree and the fine ones below keep 1e-7: 8.5 degrees arrives as
    // 85000000 and gives 850000 here.
    msg.i32Longitude = gnss.LongitudeDMD / 100;
    msg.i32Latitude = gnss.LatitudeDMD / 100;
    // Millimetres to centimetres, cut towards zero: 1239 mm gives 123 and -15 mm gives -1.
    msg.i32Altitude = gnss.Height / 10;
    msg.i32Altitude2 = msg.i32Altitude;
    msg.i32LongitudeFine = gnss.LongitudeDMD;
    msg.i32LatitudeFine = gnss.LatitudeDMD;
    if (gnss.TimeValidity != 0) {
        setTimeOfWeek(msg, gnss.iTOW);
    }
    const std::int32_t validity = gnssValidity(gnss.FixType);
    msg.ui32Status = static_cast<std::uint32_t>(validity);
    msg.ui32FixWord = validity == kEngineValid ? VP_GPS_FIX_WORD : 0;
    return out;
}

// Builds the mask from the dilutions that are really there. With both optional values present it
// is 0x2D7 | 0x8 = 0x2DF, with neither it stays 0x2C7.
GPSDOPMsg buildGPSDilution(const GNSSMessage& message, std::uint32_t nowMs)
{
    GPSDOPMsg out;
    GPSDOPMsg_t& msg = out.m_msg;
    const GNSSData& gnss = message.m_GNSSData;
    const SensorCommonData& header = message.m_SensorCommonData;
    if (!stampGnss(msg, message, kGNSSValidDilution, nowMs)) {
        return out;
    }
    msg.ui16ValidMask = kDilutionMask;
    msg.ui32Value = 0;
    // The satellite count has a content bit of its own; without it the field keeps its initial
    // value although the dilutions are valid.
    if (hasBit(header, kGNSSValidSatCount)) {
        msg.ui8Value = static_cast<std::uint8_t>(gnss.NumSVUsed);
    }
    const std::uint16_t pdop = engineDilution(gnss.PDOP);
    msg.aui16Dop[0] = pdop;
    msg.aui16Dop[1] = engineDilution(gnss.HDOP);
    msg.aui16Dop[2] = engineDilution(gnss.VDOP);
    msg.aui16Dop[3] = engineDilution(gnss.TDOP);
    const std::uint16_t gdop = engineDilution(gnss.GDOP);
    // PDOP stands in for a missing GDOP, so the GDOP mask bit below is set whenever either of the
    // two is non-zero.
    msg.aui16Dop[4] = gdop != 0 ? gdop : pdop;
    msg.aui16Dop[5] = 0;
    if (msg.aui16Dop[4] != 0) {
        // This assignment replaces the whole mask, so it must come before the TDOP bit is added;
        // the other way round that bit would be lost.
        msg.ui16ValidMask = kDilutionMaskWithGDOP;
    }
    if (msg.aui16Dop[3] != 0) {
        msg.ui16ValidMask |= kDilutionFifthValueBit;
    }
    const std::int32_t validity = gnssValidity(gnss.FixType);
    msg.ui32FixType = validity == kEngineValid ? (gnss.FixType & kFixTypeMask) : 0;
    msg.ui32Status = static_cast<std::uint32_t>(validity);
    msg.ui32Reserved = 0;
    return out;
}

// Needs two things for a valid status: calendar fields in range and a usable fix. With a bad
// calendar the UTC time is 0 and the status invalid, while week and time of week are still filled.
GPSTimeMsg buildGPSTime(const GNSSMessage& message, std::uint32_t nowMs)
{
    GPSTimeMsg out;
    GPSTimeMsg_t& msg = out.m_msg;
    const GNSSData& gnss = message.m_GNSSData;
    if (!stampGnss(msg, message, kGNSSValidTime, nowMs)) {
        return out;
    }
    msg.ui8ValidMask = kTimeMask;
    setTimeOfWeek(msg, gnss.iTOW);
    // The inner cast makes the sign extension of the 16-bit week explicit: -1 becomes 0xFFFFFFFF,
    // not 65535.
    msg.ui32Week = static_cast<std::uint32_t>(static_cast<std::int32_t>(gnss.GPSWeek));
    msg.ui32UtcOffset = VP_GPS_UTC_OFFSET;
    std::uint32_t seconds = 0;
    const bool bCalendarValid = calendarSeconds(gnss, seconds);
    msg.ui32UtcCalendarTime = seconds;
    msg.ui32Status = static_cast<std::uint32_t>(bCalendarValid ? gnssValidity(gnss.FixType) : kEngineInvalid);
    msg.ui32Reserved = 0;
    return out;
}

GPSVelocityMsg buildGPSVelocity(const GNSSMessage& message, std::uint32_t nowMs)
{
    GPSVelocityMsg out;
    GPSVelocityMsg_t& msg = out.m_msg;
    const GNSSData& gnss = message.m_GNSSData;
    if (!stampGnss(msg, message, kGNSSValidVelocity, nowMs)) {
        return out;
    }
    msg.ui8ValidMask = kVelocityMask;
    // The engine's order is east, north, up, whereas the record lists north first.
    msg.ai32Velocity[0] = gnss.VelocityEast;
    msg.ai32Velocity[1] = gnss.VelocityNorth;
    // Down becomes up by a change of sign, so 250 gives -250. The subtraction is done unsigned
    // because negating the smallest 32-bit integer would overflow, which is undefined for signed
    // values.
    msg.ai32Velocity[2] = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(gnss.VelocityDown));
    msg.ai32Velocity[3] = static_cast<std::int32_t>(gnss.Speed);
    msg.ai32Velocity[4] = gnss.Heading;
    setTimeOfWeek(msg, gnss.iTOW);
    msg.ui32Status = static_cast<std::uint32_t>(gnssValidity(gnss.FixType));
    msg.ui32Reserved = 0;
    return out;
}

GPSSatMsg buildGPSSatellites(const GNSSMessage& message, std::uint32_t nowMs)
{
    GPSSatMsg out;
    GPSSatMsg_t& msg = out.m_msg;
    const GNSSSatInfo& info = message.m_GNSSSatInfo;
    // An early return here must still write the validity, since a zeroed validity word would read
    // as kEngineValid.
    if (!hasBit(message.m_SensorCommonData, kGNSSValidSatList)) {
        setSatelliteValidity(msg, kEngineInvalid);
        return out;
    }
    msg.ui32TimeStamp = timeStampOf(message.m_SensorCommonData);
    msg.ui8ValidMask = kSatelliteMask;
    msg.ui32Value = gnssAge(message, nowMs);
    // NumberOfSatInfos comes with the record and may exceed the array, so it is capped at 64
    // before it bounds the loop.
    const std::size_t entries = std::min<std::size_t>(GNSSSatInfo::kMaxEntries, info.NumberOfSatInfos);
    std::size_t taken = 0;
    // Two limits apply: i walks the record's entries, taken counts the filled slots. Unused
    // entries are skipped without leaving a gap in aSatellites.
    for (std::size_t i = 0; i < entries && taken < VP_GPS_SATELLITES; ++i) {
        const GNSSSatEntry& entry = info.m_GNSSSatEntries[i];
        if (entry.used == 0) {
            continue;
        }
        GPSSatEntry_t& slot = msg.aSatellites[taken++];
        // Degrees to thousandths, widened to 32 bits before the product: 45 gives 45000. A
        // negative angle is stored as its two's complement bit pattern.
        slot.ui32Value1 = static_cast<std::uint32_t>(std::int32_t{entry.elevationDeg} * 1000);
        slot.ui32Value2 = static_cast<std::uint32_t>(std::int32_t{entry.azimuthDeg} * 1000);
        slot.ui16Value3 = entry.signalValue;
        slot.ui8Value4 = entry.satelliteId;
    }
    // Only the filled slots are sorted, so the empty ones stay behind them. Satellites of equal
    // signal keep the record's order, and with none taken the range is empty and nothing happens.
    std::stable_sort(msg.aSatellites, msg.aSatellites + taken,
                     [](const GPSSatEntry_t& a, const GPSSatEntry_t& b) { return a.ui16Value3 > b.ui16Value3; });
    msg.ui8SatelliteCount = static_cast<std::uint8_t>(taken);
    setSatelliteValidity(msg, gnssValidity(message.m_GNSSData.FixType));
    return out;
}

// A part whose content bit is clear is sent as 0, which looks the same as a measured 0. The status
// comes from ValidityState alone and does not reflect the content bits.
DiffSpeedPulseMsg buildWheelPulses(const DWSSensorData& data)
{
    DiffSpeedPulseMsg out;
    DiffSpeedPulseMsg_t& msg = out.m_msg;
    const SensorCommonData& header = data.m_SensorCommonData;
    msg.ui32TimeStamp = timeStampOf(header);
    msg.i32PulseCount = hasBit(header, kDWSValidPulses) ? data.Pulses : 0;
    msg.ui8Direction = hasBit(header, kDWSValidDirection) ? data.Direction : 0;
    msg.ui32StatusCode = static_cast<std::uint32_t>(engineValidity(header.ValidityState));
    msg.ui32StatusBits = header.ErrorCause;
    // The table is indexed by the SDK's wheel id, so its order must follow the ids; 4 and above
    // give VP_DWS_WHEEL_UNKNOWN.
    msg.ui32WheelIndex = data.WheelID < kWheelTable.size() ? kWheelTable[data.WheelID] : VP_DWS_WHEEL_UNKNOWN;
    return out;
}

// Follows the rule of the wheel pulses: each value is replaced by 0 when its own bit is clear,
// independently of the other two and of the status.
PressureMsg buildPressure(const DigitalBarometerData& data)
{
    PressureMsg out;
    PressureMsg_t& msg = out.m_msg;
    const SensorCommonData& header = data.m_SensorCommonData;
    msg.ui32TimeStamp = timeStampOf(header);
    msg.ui32Status = static_cast<std::uint32_t>(engineValidity(header.ValidityState));
    msg.ui32Value = header.ErrorCause;
    msg.ui32Pressure = hasBit(header, kBaroValidPressure) ? data.Pressure : 0;
    msg.i32Altitude = hasBit(header, kBaroValidAltitude) ? data.Altitude : 0;
    msg.ui16Value3 = hasBit(header, kBaroValidAux) ? data.AuxValue : 0;
    return out;
}

zel::pos::vp::CameraSensorMessage buildCameraMessage(const OpticalLaneMarkingData& data)
{
    zel::pos::vp::CameraSensorMessage out{zel::pos::vp::CameraSensorMsg_t{}};
    fillCameraHeader(out.m_msg, data);
    for (zel::pos::vp::CameraLine_t& line : out.m_msg.aLines) {
        fillCameraLine(line, data);
    }
    return out;
}

zel::pos::vp::CameraSensorMessage buildCameraMessage(const OpticalLaneMarkingDataArr& data)
{
    zel::pos::vp::CameraSensorMessage out{zel::pos::vp::CameraSensorMsg_t{}};
    // front() on an empty vector is undefined, so an empty list returns the default message,
    // without time stamp or status from a record.
    if (data.empty()) {
        return out;
    }
    fillCameraHeader(out.m_msg, data.front());
    const std::size_t lines = std::min<std::size_t>(data.size(), zel::pos::vp::CAMERA_LINES);
    for (std::size_t i = 0; i < lines; ++i) {
        // Each line is judged by the content bits of its own element, although the message header
        // comes from the first element only.
        fillCameraLine(out.m_msg.aLines[i], data[i]);
    }
    return out;
}

}  // namespace zel::nav::sdk::positioning
