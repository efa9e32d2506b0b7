#include "hybridmap/engine/messages/GnssMessageTrace.h"

#include <sstream>

namespace hybridmap::gnssmessage {

namespace {

constexpr const char* kPart1 = "GNSSMessage before sending to SDK PART1: ";
constexpr const char* kPart2 = "GNSSMessage before sending to SDK PART2: ";
constexpr const char* kPart3 = "GNSSMessage before sending to SDK PART3: ";

/// 8-bit fields print as numbers.
int number(std::int8_t value) { return value; }
/// Satellite counts are unsigned.
unsigned count(std::int8_t value) { return static_cast<std::uint8_t>(value); }

}  // namespace

std::array<std::string, 3> traceTexts(const zel::nav::sdk::positioning::GNSSMessage& message)
{
    const auto& h = message.m_SensorCommonData;
    const auto& d = message.m_GNSSData;
    const auto& s = message.m_GNSSSatInfo;

    std::ostringstream part1;
    part1 << kPart1 << "m_SensorCommonData: " << "Timestamp = " << h.Timestamp
          << ", ReceptionTimeStamp = " << h.ReceptionTimeStamp << ", MsgContentValidInfo = 0x" << std::hex
          << h.MsgContentValidInfo << std::dec << ", MsgSeqCount = " << h.MsgSeqCount << ", SensorID = " << h.SensorID
          << ", DataUpdated = " << (h.DataUpdated ? "true" : "false");

    std::ostringstream part2;
    part2 << kPart2 << "m_GNSSData: " << "FixType = " << d.FixType << ", LongitudeDMD = " << d.LongitudeDMD
          << ", LatitudeDMD = " << d.LatitudeDMD << ", Height = " << d.Height << ", Heading = " << d.Heading
          << ", Speed = " << d.Speed << ", VelocityNorth = " << d.VelocityNorth << ", VelocityEast = " << d.VelocityEast
          << ", VelocityDown = " << d.VelocityDown << ", HDOP = " << d.HDOP << ", VDOP = " << d.VDOP
          << ", PDOP = " << d.PDOP << ", GDOP = " << d.GDOP << ", iTOW = " << d.iTOW << ", fTOW = " << d.fTOW
          << ", GPSWeek = " << d.GPSWeek << ", TimeValidity = 0x" << std::hex << d.TimeValidity << std::dec
          << ", Year = " << d.Year << ", Month = " << number(d.Month) << ", Day = " << number(d.Day)
          << ", Hour = " << number(d.Hour) << ", Minute = " << number(d.Minute) << ", Second = " << number(d.Second)
          << ", UTCTimeMS = " << d.UTCTimeMS << ", NumSVUsed = " << count(d.NumSVUsed)
          << ", NumSVVisible = " << count(d.NumSVVisible) << ", NumSVAvailable = " << count(d.NumSVAvailable)
          << ", GNSSID = " << d.GNSSID << ", AccuracyHor = " << d.AccuracyHor << ", AccuracyVer = " << d.AccuracyVer;

    std::ostringstream part3;
    part3 << kPart3 << "m_GNSSSatInfo: NumberOfSatInfos = " << s.NumberOfSatInfos
          << "; m_AntennaStatus = " << s.m_AntennaStatus << "; m_GNSSSource = " << s.m_GNSSSource
          << "; m_Age = " << s.m_Age;

    return {part1.str(), part2.str(), part3.str()};
}

}  // namespace hybridmap::gnssmessage
