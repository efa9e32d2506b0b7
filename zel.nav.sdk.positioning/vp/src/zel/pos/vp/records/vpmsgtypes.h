// Message type numbers of the engine's sensor messages.
#pragma once

#include <cstdint>

// Numbers the kinds of sensor message so that a message's type can be compared as a plain integer,
// as the gyro processor's tests do to tell gyro samples from GNSS velocities. The values run from
// 1 to 17 without a 10.
constexpr uint16_t VP_MSG_GPS_DOP = 1;
constexpr uint16_t VP_MSG_GPS_POSITION = 2;
constexpr uint16_t VP_MSG_GPS_SATELLITES = 3;
constexpr uint16_t VP_MSG_GPS_TIME = 4;
constexpr uint16_t VP_MSG_GPS_VELOCITY = 5;
constexpr uint16_t VP_MSG_ANGULAR_VELOCITY = 6;
constexpr uint16_t VP_MSG_SPEED_PULSE = 7;
constexpr uint16_t VP_MSG_REVERSE = 8;
constexpr uint16_t VP_MSG_TEMPERATURE = 9;
constexpr uint16_t VP_MSG_CALC_POSITION = 11;
constexpr uint16_t VP_MSG_DIFF_SPEED_PULSE = 12;
constexpr uint16_t VP_MSG_STEERING_ANGLE = 13;
constexpr uint16_t VP_MSG_EXTERNAL_GYRO = 14;
constexpr uint16_t VP_MSG_PRESSURE = 15;
constexpr uint16_t VP_MSG_ACCELEROMETER = 16;
constexpr uint16_t VP_MSG_CAMERA = 17;
