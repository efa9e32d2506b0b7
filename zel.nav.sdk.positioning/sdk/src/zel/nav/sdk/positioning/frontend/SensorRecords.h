// The SDK's sensor input records: GNSS fixes, wheel pulses, optical lane markings and barometer
// samples, each with the common header. The hybrid map fills them; the sensor-message listener
// converts them into engine messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zel::nav::sdk::positioning {

/// The common header of every record.
struct SensorCommonData {
    std::uint64_t Timestamp = 0;           ///< ms of the framework clock
    std::uint64_t ReceptionTimeStamp = 0;  ///< ms
    std::uint32_t ValidityState = 0;       ///< 0 to 5
    std::uint32_t ErrorCause = 0;
    std::uint64_t MsgContentValidInfo = 0; ///< one bit per valid part of the record
    std::uint16_t MsgSeqCount = 0;
    std::int16_t SensorID = 0;
    bool DataUpdated = false;
};

/// Bits of MsgContentValidInfo in a GNSSMessage.
enum GNSSValidBits : std::uint64_t {
    kGNSSValidPosition = 1u << 0,
    kGNSSValidVelocity = 1u << 1,
    kGNSSValidDilution = 1u << 2,
    kGNSSValidTime = 1u << 3,
    kGNSSValidSatCount = 1u << 4,
    kGNSSValidSatList = 1u << 5,
};

struct GNSSData {
    /// Bit 16 set marks the fix unusable.
    static constexpr std::uint32_t kFixUnusable = 0x10000;
    /// TimeValidity bit: UTCTimeMS is valid.
    static constexpr std::uint16_t kUTCTimeValid = 0x4;

    std::uint32_t FixType = 0;     ///< low 16 bits: 2 two-dimensional, 3 three-dimensional
    std::int32_t LongitudeDMD = 0; ///< 1e-7 degree
    std::int32_t LatitudeDMD = 0;  ///< 1e-7 degree
    std::int32_t Height = 0;       ///< mm
    std::int32_t Heading = 0;
    std::uint32_t Speed = 0;
    std::int32_t VelocityNorth = 0;
    std::int32_t VelocityEast = 0;
    std::int32_t VelocityDown = 0;
    std::uint16_t HDOP = 0;        ///< dilutions in hundredths (HDOP 0.9 is 90)
    std::uint16_t VDOP = 0;
    std::uint16_t PDOP = 0;
    std::uint16_t GDOP = 0;
    std::uint16_t TDOP = 0;        ///< the fifth dilution value
    std::uint32_t iTOW = 0;        ///< time of week, ms
    std::int32_t fTOW = 0;
    std::int16_t GPSWeek = 0;
    std::uint16_t TimeValidity = 0;
    std::uint16_t Year = 0;
    std::int8_t Month = 0;         ///< 1 to 12
    std::int8_t Day = 0;
    std::int8_t Hour = 0;
    std::int8_t Minute = 0;
    std::int8_t Second = 0;
    std::uint64_t UTCTimeMS = 0;   ///< ms since 1970
    std::int8_t NumSVUsed = 0;
    std::int8_t NumSVVisible = 0;
    std::int8_t NumSVAvailable = 0;
    std::uint32_t GNSSID = 0;
    std::uint32_t AccuracyHor = 0;
    std::uint32_t AccuracyVer = 0;
};

struct GNSSSatEntry {
    std::uint8_t reserved1 = 0;
    std::uint8_t signalValue = 0;
    std::uint8_t satelliteId = 0;
    std::int8_t elevationDeg = 0;
    std::int16_t azimuthDeg = 0;
    std::uint8_t reserved2[4] = {0, 0, 0, 0};
    std::uint8_t used = 0;         ///< non-zero: the fix uses the satellite
    std::uint8_t reserved3 = 0;
};

struct GNSSSatInfo {
    static constexpr std::size_t kMaxEntries = 64;

    GNSSSatEntry m_GNSSSatEntries[kMaxEntries];
    std::uint16_t NumberOfSatInfos = 0;
    std::uint32_t m_AntennaStatus = 0;
    std::uint32_t m_GNSSSource = 0;
    std::uint32_t m_Age = 0;       ///< ms the fix is old on arrival
};

struct GNSSMessage {
    SensorCommonData m_SensorCommonData;
    GNSSData m_GNSSData;
    GNSSSatInfo m_GNSSSatInfo;
};

/// Bits of MsgContentValidInfo in a DWSSensorData.
enum DWSValidBits : std::uint64_t {
    kDWSValidPulses = 1u << 0,
    kDWSValidDirection = 1u << 1,
};

struct DWSSensorData {
    SensorCommonData m_SensorCommonData;
    std::uint16_t WheelID = 0;
    std::uint16_t Pulses = 0;
    std::uint8_t Direction = 0;
};

/// One lane line of eight values, each valid with its bits of MsgContentValidInfo: L1 to L4 bits 0
/// to 3, L5 bits 4 and 5, L7 to L9 bits 6 to 8.
struct OpticalLaneMarkingData {
    SensorCommonData m_SensorCommonData;
    std::uint16_t L1 = 0;
    std::uint16_t L2 = 0;
    std::uint32_t L3 = 0;          ///< kind
    std::uint16_t L4 = 0;
    /// The line's position, valid with bit 4 (coarse) or bit 5 (fine); the engine's line takes it
    /// into the field of each bit that is set.
    std::uint32_t L5 = 0;
    std::uint8_t L7 = 0;
    std::int8_t L8 = 0;            ///< class
    std::uint32_t L9 = 0;
};

using OpticalLaneMarkingDataArr = std::vector<OpticalLaneMarkingData>;

/// Bits of MsgContentValidInfo in a DigitalBarometerData.
enum BarometerValidBits : std::uint64_t {
    kBaroValidPressure = 1u << 0,
    kBaroValidAltitude = 1u << 1,
    kBaroValidAux = 1u << 2,
};

struct DigitalBarometerData {
    std::uint32_t Pressure = 0;
    std::int32_t Altitude = 0;
    std::uint16_t AuxValue = 0;
    SensorCommonData m_SensorCommonData;
};

}  // namespace zel::nav::sdk::positioning
