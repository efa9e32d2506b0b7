// The curve record of the Kalman filter's map feedback: the heading change and distance of a curve
// that map matching saw start, its sub-records of the rear wheel-speed processor's values, and the
// learning states of the wheel track and of the lateral-acceleration factor.
#pragma once

#include <cstdint>

constexpr uint32_t KF_CURVE_SUBRECORDS = 200;
/// Learning counts saturate here.
constexpr int32_t KF_LEARN_COUNT_MAX = 500;

struct KFCurveSub_t {
    double dPartial;     ///< rad
    int32_t i32Cycle;    ///< the processor's cycle value
    double dLateral;     ///< the processor's lateral value
    double dProduct;     ///< cycle value x lateral value
    int32_t i32Distance; ///< cm since the previous sub-record
};

struct KFCurve_t {
    uint8_t ui8Active;
    uint8_t ui8GpsStartValid;
    double dGpsStartHeading;  ///< rad
    double dHeadingChange;    ///< rad
    int32_t i32Distance;      ///< cm
    uint32_t ui32StartTime;
    int32_t i32StartCycle;
    double dPartial;
    int32_t i32SubDistance;   ///< cm since the last sub-record
    KFCurveSub_t aSubs[KF_CURVE_SUBRECORDS];
    uint32_t ui32Subs;
    uint8_t ui8Summarised;
    double adSummary[3];      ///< sum of cycle steps x products, of distances, of partial changes
};

struct KFLatAccState_t {
    double dFactor;
    int32_t i32Count;
    int32_t i32Level;
};

struct KFWheelTrackState_t {
    double dTrack;  ///< cm
    int16_t i16Count;
};
