// DriveGenerator: a seeded drive along a route of the road network, as the sensor messages
// the framework would feed the engine: GNSS (types 1 to 5), differential wheel pulses of four
// wheels, gyro, temperature, pressure and camera frames, with noise, a GNSS outage, a stop and a
// stretch of reversing. Bends of the route are driven on an arc at a corner speed, as a vehicle
// turns. The same configuration gives the same messages.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "zel/pos/vp/records/vpsensormessage.h"

namespace vpdrive {

struct DriveConfig {
    uint32_t seed = 1;
    uint32_t startTimeMs = 10000;    ///< engine time stamp of the first step
    uint32_t durationMs = 120000;
    uint32_t stepMs = 100;           ///< wheel, gyro, pressure and camera period
    uint32_t gnssPeriodMs = 1000;    ///< GNSS and temperature period
    std::vector<int> route = {1, 2, 3, 5, 9};  ///< links in driving order, the first from its start node
    double cruiseSpeed = 13.9;       ///< m/s
    double acceleration = 2.0;       ///< m/s^2
    double distancePerPulse = 2.0;   ///< cm per wheel pulse
    double track = 160.0;            ///< cm between left and right wheels
    double gnssSigma = 2.0;          ///< m, position noise of each axis
    double gyroSigma = 0.2;          ///< deg/s
    uint32_t outageStartMs = 40000;  ///< GNSS without a fix from here (relative to the start)
    uint32_t outageEndMs = 52000;
    double stopAtDistance = 700.0;   ///< m along the route
    uint32_t stopDurationMs = 5000;
    uint32_t reverseDurationMs = 3000;  ///< reversing at the end of the drive
    double reverseSpeed = 1.5;          ///< m/s
    int32_t altitudeCm = 52000;         ///< height of the route's start
};

/// One message: its type number, time stamp and the bytes of its message struct.
struct DriveMessage {
    uint16_t type = 0;
    uint32_t timeStamp = 0;
    std::vector<uint8_t> bytes;

    template <class T>
    T as() const
    {
        static_assert(std::is_trivially_copyable<T>::value, "message structs are plain records");
        T value;
        std::memcpy(static_cast<void*>(&value), bytes.data(), sizeof(T) < bytes.size() ? sizeof(T) : bytes.size());
        return value;
    }
};

/// Where the vehicle was at one step.
struct DriveTruth {
    uint32_t timeStamp;
    int32_t lon;        ///< 1e-5 degree
    int32_t lat;
    int32_t heading;    ///< millidegrees clockwise from north, direction of the vehicle's nose
    double speed;       ///< m/s, negative while reversing
    int link;           ///< link of the route under the vehicle
    bool gnssFix;
};

struct Drive {
    std::vector<DriveMessage> messages;  ///< in time order
    std::vector<DriveTruth> truth;       ///< one entry per step
};

/// Generates the drive of a configuration.
Drive generateDrive(const DriveConfig& config = DriveConfig());

/// The engine's sensor message of a drive message (a TSensorMsg of its struct and type).
std::unique_ptr<ISensorMessage> toSensorMessage(const DriveMessage& message);

/// Number of messages of one type in a drive.
size_t countMessages(const Drive& drive, uint16_t type);

}  // namespace vpdrive
