// The result of one engine calculation as the publisher carries it to the listeners: ranked
// candidates, dead-reckoning data, the cycle's sensor data, the wheel-sensor status and the
// scalar values of the cycle.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "veskcore/positioning/VeskStopWatch.h"
#include "veskcore/positioning/VeskTypes.h"
#include "vesktools/CandidateStore.h"
#include "vesktools/PositioningSensorData.h"
#include "zel/nav/middleware/interface/types/geo/GeoPosition.h"

namespace vesktools {

/// The dead-reckoned state of the cycle ("drData" in the logs).
struct DRData {
    veskcore::Sint32 longitude = 0;  ///< 1e-5 degree
    veskcore::Sint32 latitude = 0;   ///< 1e-5 degree
    veskcore::Sint32 altitude = 0;   ///< m
    veskcore::Sint32 heading = 0;    ///< millidegrees
    float speed = 0.0f;              ///< m/s
    float velocityCos = 0.0f;        ///< cos(heading) x speed
    float velocitySin = 0.0f;        ///< sin(heading) x speed
    float velocityUp = 0.0f;
    float speedStdDev = 0.0f;        ///< m/s, within [0, 10]
    float reservedDistances[2] = {0.0f, 0.0f};
    float headingStdDev = 0.0f;      ///< degrees
    std::uint64_t utcTimeMs = 0;     ///< the time of the last playback step
    veskcore::Sint32 latency = 0;    ///< ms from the newest sensor time stamp to now
    veskcore::Sint32 source = 1;
};

/// One wheel's calibration as the wheel-speed processor has it.
struct WheelStatus {
    static constexpr veskcore::Sint32 kUnitFilled = 2;

    veskcore::Sint32 calibrationCounter = 0;
    double calibrationValue = 0.0;
    veskcore::Sint32 unitCode = 1;
    veskcore::Sint32 state = 2;
};

/// Front-left, front-right, rear-left, rear-right.
struct WheelSensorStatus {
    static constexpr int kWheels = 4;

    veskcore::Sint32 header[3] = {0, 0, 0};
    WheelStatus wheels[kWheels];
};

/// No lock: the data processor fills a record before it is queued, the publisher only reads it.
class PositioningData {
public:
    static constexpr veskcore::Sint32 kInitialStatus = 5;
    static constexpr veskcore::Sint32 kNoAltitude = -1000000;
    /// Names of the GNSS systems mask bits 0 to 3, and of none.
    static constexpr const char* kSystemNames[4] = {"GPS ", "GAL ", "GLO ", "COM "};
    static constexpr const char* kUnknownSystem = "UNK ";

    PositioningData();
    /// Scalars, the reference position and deep copies of the sensor data and candidates; the
    /// dead-reckoning and wheel-sensor blocks start from their initial values.
    PositioningData(const PositioningData& other);
    PositioningData& operator=(const PositioningData& other);
    virtual ~PositioningData() = default;

    veskcore::Sint32 getStatus() const { return m_Status; }
    void setStatus(veskcore::Sint32 status) { m_Status = status; }
    veskcore::Sint32 getDistPerPulse() const { return m_DistPerPulse; }
    void setDistPerPulse(veskcore::Sint32 value) { m_DistPerPulse = value; }
    veskcore::Sint32 getPositionAccuracy() const { return m_PositionAccuracy; }
    void setPositionAccuracy(veskcore::Sint32 centimetres) { m_PositionAccuracy = centimetres; }
    std::uint16_t getLearnLevel() const { return m_LearnLevel; }
    void setLearnLevel(std::uint16_t level) { m_LearnLevel = level; }
    const zel::nav::middleware::interface::types::GeoPosition& getReferencePosition() const { return m_Reference; }
    void setReferencePosition(const zel::nav::middleware::interface::types::GeoPosition& p) { m_Reference = p; }

    PositioningSensorData* getSensorData() const { return m_pSensorData.get(); }
    bool hasSensorData() const { return m_pSensorData != nullptr; }
    /// Takes the object (the caller's pointer becomes null) and deletes the one it replaces.
    void setSensorData(PositioningSensorData*& pData);
    CandidateStore* getCandidates() const { return m_pCandidates.get(); }
    /// True when a store with at least one candidate exists.
    bool hasCandidates() const;
    void setCandidates(CandidateStore*& pStore);

    veskcore::Sint32 getPositioningMode() const { return m_PositioningMode; }
    void setPositioningMode(veskcore::Sint32 mode) { m_PositioningMode = mode; }
    veskcore::Sint32 getAltitude() const { return m_Altitude; }
    void setAltitude(veskcore::Sint32 altitude) { m_Altitude = altitude; }

    // The GNSS summary word: three counts, the systems mask and a 3-bit value.
    /// Stored only when first >= second >= third (as signed 8-bit), else all three become 0.
    void setGNSSCounts(std::uint8_t first, std::uint8_t second, std::uint8_t third);
    std::uint8_t getGNSSCount(int index) const;
    /// Bit 0 GPS, 1 Galileo, 2 GLONASS, 3 BeiDou (5 bits kept).
    void setGNSSSystems(std::uint8_t mask);
    std::uint8_t getGNSSSystems() const;
    void setGNSSValue3(std::uint8_t value);
    std::uint8_t getGNSSValue3() const;
    std::uint32_t getGNSSSummary() const { return m_GNSSSummary; }
    /// The names of the set systems in bit order; "UNK " when none.
    std::string getGNSSSystemsText() const;

    /// Three 16-bit values set together.
    void setValues16(std::uint16_t a, std::uint16_t b, std::uint16_t c);
    std::uint16_t getValue16(int index) const { return m_Values16[index % 3]; }

    veskcore::Sint32 getGNSSLatitude() const { return m_GNSSLatitude; }
    veskcore::Sint32 getGNSSLongitude() const { return m_GNSSLongitude; }
    veskcore::Sint32 getGNSSHeading() const { return m_GNSSHeading; }
    void setGNSSPosition(veskcore::Sint32 latitude, veskcore::Sint32 longitude, veskcore::Sint32 heading);
    veskcore::Sint32 getNewPositionData() const { return m_NewPositionData; }
    void setNewPositionData(veskcore::Sint32 flag) { m_NewPositionData = flag; }

    const DRData& getDRData() const { return m_DRData; }
    void setDRData(const DRData& data) { m_DRData = data; }
    const WheelSensorStatus& getSensorStatus() const { return m_SensorStatus; }
    void setSensorStatus(const WheelSensorStatus& status) { m_SensorStatus = status; }

    /// Milliseconds since construction or the last restart.
    veskcore::Sint64 getAgeMilliseconds() const { return m_Age.getElapsedMilliseconds(); }
    void restartAge() { m_Age.start(); }

private:
    void copyFrom(const PositioningData& other);

    veskcore::Sint32 m_Status = kInitialStatus;
    veskcore::Sint32 m_DistPerPulse = -1;
    veskcore::Sint32 m_PositionAccuracy = 0;
    std::uint16_t m_LearnLevel = 0;
    zel::nav::middleware::interface::types::GeoPosition m_Reference;
    std::unique_ptr<PositioningSensorData> m_pSensorData;
    std::unique_ptr<CandidateStore> m_pCandidates;
    veskcore::Sint32 m_PositioningMode = 0;
    std::uint32_t m_GNSSSummary = 0;
    veskcore::Sint32 m_Altitude = kNoAltitude;
    std::uint16_t m_Values16[3] = {0, 0, 0};
    veskcore::Sint32 m_GNSSLatitude = 0;
    veskcore::Sint32 m_GNSSLongitude = 0;
    veskcore::Sint32 m_GNSSHeading = 0;
    veskcore::Sint32 m_NewPositionData = 0;
    DRData m_DRData;
    WheelSensorStatus m_SensorStatus;
    veskcore::VeskStopWatch m_Age;
};

}  // namespace vesktools
