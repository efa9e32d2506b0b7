// What the engine's sensor messages of one cycle said: the GNSS fix, dilution and velocity, the
// sums of the angular-velocity and speed-pulse values, the reverse gear and the learned scale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "veskcore/positioning/VeskTypes.h"

class ISensorMessage;

namespace vesktools {

/// The angular-velocity learning result of the cycle.
struct AVLearningResult {
    double variance = 0.0;
    double scale = 0.0;
    std::uint16_t normalisation = 0;
    veskcore::Sint32 time = 0;
    veskcore::Sint32 present = 0;
};

/// No lock: filled by the data processor before its record is queued.
class PositioningSensorData {
public:
    static constexpr veskcore::Sint32 kNoAltitude = -1000000;
    /// The fix type whose altitude is taken.
    static constexpr veskcore::Sint32 kThreeDimensionalFix = 3;
    static constexpr std::uint32_t kFixUnusable = 0x10000;
    static constexpr std::size_t kTextLength = 100;

    PositioningSensorData() = default;
    PositioningSensorData(const PositioningSensorData&) = default;
    PositioningSensorData& operator=(const PositioningSensorData&) = default;
    virtual ~PositioningSensorData() = default;

    /// Folds one engine message in; other types change nothing.
    void update(const ISensorMessage& msg);
    /// The cycle's values back to their initial ones; the reverse flag, velocity value A, the
    /// GNSS-only indicator and the learning result stay.
    void resetAfterCopy();

    veskcore::Sint32 getLatitude() const { return m_Latitude; }
    veskcore::Sint32 getLongitude() const { return m_Longitude; }
    veskcore::Sint32 getAltitude() const { return m_Altitude; }
    std::uint16_t getHDOP() const { return m_HDOP; }
    std::uint8_t getNumSatellites() const { return m_NumSatellites; }
    veskcore::Sint32 getFixType() const { return m_FixType; }
    veskcore::Sint32 getGNSSTime() const { return m_GNSSTime; }
    veskcore::Sint32 getVelocityA() const { return m_VelocityA; }
    veskcore::Sint32 getVelocityB() const { return m_VelocityB; }
    /// Sum / count, 0 without a value.
    double getMeanAngularVelocity() const;
    double getMeanSpeedPulses() const;
    veskcore::Sint32 getAngularVelocityCount() const { return m_AngVelCount; }
    veskcore::Sint32 getSpeedPulseCount() const { return m_SpeedPulseCount; }
    bool isReverse() const { return m_Reverse != 0; }
    /// The 6-byte value as one 48-bit number.
    std::uint64_t getValue48() const;
    veskcore::Sint32 getGNSSOnly() const { return m_GNSSOnly; }
    void setGNSSOnly(veskcore::Sint32 indicator) { m_GNSSOnly = indicator; }
    void setAVLearningResult(double variance, double scale, std::uint16_t normalisation, veskcore::Sint32 time);
    const AVLearningResult& getAVLearningResult() const { return m_AVLearning; }
    /// "num satellites = %d, HDOP = %d, sp val = %.1f, gyro val = %.1f, rev = %d ".
    std::wstring toString() const;

private:
    veskcore::Sint32 m_Latitude = -1;
    veskcore::Sint32 m_Longitude = -1;
    veskcore::Sint32 m_Altitude = kNoAltitude;
    std::uint16_t m_HDOP = 0;
    std::uint8_t m_NumSatellites = 0;
    veskcore::Sint32 m_FixType = 0;
    veskcore::Sint32 m_GNSSTime = 0;
    veskcore::Sint32 m_VelocityB = 0;
    double m_AngVelSum = 0.0;
    veskcore::Sint32 m_AngVelCount = 0;
    double m_SpeedPulseSum = 0.0;
    veskcore::Sint32 m_SpeedPulseCount = 0;
    std::uint8_t m_Reverse = 0;
    std::uint8_t m_Value48[6] = {};
    veskcore::Sint32 m_VelocityA = 0;
    veskcore::Sint32 m_GNSSOnly = 0;
    AVLearningResult m_AVLearning;
};

}  // namespace vesktools
