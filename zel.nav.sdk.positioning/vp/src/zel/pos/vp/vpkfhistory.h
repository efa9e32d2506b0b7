// The calibration history window of the Kalman filter: per GNSS fix the motion GNSS saw beside
// the motion dead reckoning saw over the same interval, the window flags it yields and the
// gyro zero-offset learning state.
#pragma once

#include <cstdint>

#include "zel/pos/vp/vpgpsposition.h"

constexpr uint32_t KF_HISTORY_SIZE = 10;
/// The newest entries the evaluation compares.
constexpr uint32_t KF_HISTORY_EVAL = 4;

struct KFHistoryEntry_t {
    // GNSS part, filled by the GNSS intake.
    GPSPositionDelta_t delta;    ///< speed, mean speed, distance, heading change, time difference, time, travel change
    double dSpeed;
    double dConsistency;
    double dConstant;            ///< 33.0
    double dHeadingAccuracy;
    double dDispEast;            ///< displacement minus the speed vector over one second, cm
    double dDispNorth;
    double dQualityWeight;
    int32_t ai32Speeds[4];       ///< horizontal, 3D, horizontal, -1000000
    uint16_t ui16HeadingAccuracy;
    uint16_t ui16SecondAccuracy;
    // DR part, filled when the entry is committed.
    double dDrDistance;          ///< cm since the fix
    double dDrHeadingChange;     ///< rad since the fix
    double dDrLatitude;
    double dDrLongitude;
    int32_t i32AVCount;
    int32_t i32AVSum;
    int32_t i32CenterPulses;
    int32_t i32LeftCount;
    int32_t i32RightCount;
    int32_t i32RearValue;
    uint8_t ui8ReverseSeen;
};

/// Window flags, numbered as the evaluation sets them (index 0 unused).
enum KFWindowFlag_t : uint32_t {
    KF_WF_EVALUATED = 1,
    KF_WF_DIST_CONSISTENT = 2,
    KF_WF_HDG_CONSISTENT = 3,
    KF_WF_AV0_CONSISTENT = 4,
    KF_WF_GPS_DIST_MIN = 5,
    KF_WF_HDG_15DEG = 6,
    KF_WF_HDG_TOL = 7,
    KF_WF_STRAIGHT = 8,
    KF_WF_CONSECUTIVE = 9,
    KF_WF_SPEED = 10,
    KF_WF_DIST_RATIO = 11,
    KF_WF_COUNT = 12
};

struct KFHistory_t {
    KFHistoryEntry_t aEntries[KF_HISTORY_SIZE];
    uint32_t ui32Write;   ///< the entry being filled for the current fix
    uint32_t ui32Count;   ///< committed entries, 0 to 10
    uint8_t aui8Flags[KF_WF_COUNT];
    uint8_t ui8ConstantSpeed;
    double dGpsTrajectoryDir;   ///< rad
    double dDrTrajectoryDir;    ///< rad
    double dLastHeadingDiff;    ///< -1000000 after an evaluation start or a position set
    double dLastGpsHeadingChange;
    uint8_t ui8DistCalibrated;  ///< the distance sensor has 50 learn samples
    uint8_t ui8HdgCalibrated;   ///< both rear wheels have 50 learn samples
};

constexpr uint32_t KF_AV0_RING = 50;

/// The gyro zero-offset learning state.
struct KFAV0State_t {
    int32_t i32AV0;           ///< raw angular-velocity units
    int32_t i32State;
    int32_t i32LearnSource;
    uint8_t ui8QualityClass;  ///< 1 to 5
    uint8_t ui8CountClass;    ///< 1 to 4
    int16_t i16LearnTemperature;
    int32_t i32SinceLearn;    ///< ms
    int32_t i32Second;        ///< the second pair, only stored
    int32_t i32SecondState;
    double adRing[KF_AV0_RING];
    uint32_t ui32Read;
    uint32_t ui32Write;
    uint32_t ui32Fill;
    uint8_t ui8HasMean;
    double dMean;
    double dVariance;
};
