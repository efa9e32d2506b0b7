// KF: the dead-reckoning filter of the engine. Once per step it walks the fusion layer's logical
// message ring, hands every message to its sensor processors, propagates the DR position with
// the rear-axle distance, fuses GNSS fixes and keeps the calibration window.
#pragma once

#include <cstdint>

#include "uttypes.h"
#include "zel/pos/vp/drposition.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/vpcameraproc.h"
#include "zel/pos/vp/vpdistanceproc.h"
#include "zel/pos/vp/vpdwsproc.h"
#include "zel/pos/vp/vpflmsg.h"
#include "zel/pos/vp/vpgpsposition.h"
#include "zel/pos/vp/vpgyroav0.h"
#include "zel/pos/vp/vpkfavscale.h"
#include "zel/pos/vp/vpkfcurve.h"
#include "zel/pos/vp/vpkfhistory.h"
#include "zel/pos/vp/vpkfowner.h"
#include "zel/pos/vp/vpobject.h"
#include "zel/pos/vp/vppressureproc.h"
#include "zel/pos/vp/vpspeedfilter.h"

struct GPSDOPMsg_t;
struct PLFeedback;
struct VPDiag;

/// Sensor bits of the sensor-mode words.
constexpr uint32_t KF_SENSOR_GPS = 0x01;
constexpr uint32_t KF_SENSOR_CENTER_PULSE = 0x02;
constexpr uint32_t KF_SENSOR_ANGVEL = 0x04;
constexpr uint32_t KF_SENSOR_REVERSE = 0x08;
constexpr uint32_t KF_SENSOR_LR_PULSE = 0x10;

/// The DOP message as the filter reads it: flag bits and the index of HDOP x 1000.
constexpr uint16_t KF_DOP_HDOP_VALID = 0x0002;
constexpr uint16_t KF_DOP_HEADING_ACCURACY_VALID = 0x0010;
constexpr uint16_t KF_DOP_SATELLITES_VALID = 0x0040;
constexpr uint16_t KF_DOP_ACCURACY_VALID = 0x0100;
constexpr uint16_t KF_DOP_FIX_TYPE_VALID = 0x0200;
constexpr int KF_DOP_HDOP_FIELD = 1;

/// Fusion kinds of a fix.
constexpr int32_t KF_FUSION_NONE = 0;
constexpr int32_t KF_FUSION_RESET = 1;
constexpr int32_t KF_FUSION_KALMAN = 3;

constexpr uint32_t KF_STANDSTILL_RING = 30;
constexpr uint32_t KF_GPS_CONSISTENCY_RING = 30;
constexpr uint32_t KF_AV_RING = 40;
/// No temperature seen.
constexpr int16_t KF_NO_TEMPERATURE = static_cast<int16_t>(0x8000);
/// The delta-buffer capacity when the owner names none.
constexpr uint32_t KF_DEFAULT_DELTA_CAPACITY = 1400;
/// Defaults of the learned values the fusion layer's parameters set.
constexpr int32_t KF_DEFAULT_AV0 = 2040;
constexpr double KF_DEFAULT_WHEELTRACK = 155.0;
constexpr double KF_DEFAULT_DWS_LATACC_FACTOR = 4e-7;
/// The sensor-mode words of a new filter: the four sensors configured, every mode bit set.
constexpr uint32_t KF_INITIAL_CONFIGURED = 0x0F;
constexpr uint32_t KF_INITIAL_MODE = 0xFFFFFFFF;

constexpr uint32_t KF_GPSONLY_HISTORY = 50;

/// The heading variance of 5 degrees, (5 degrees)^2 in rad^2.
constexpr double KF_HEADING_VARIANCE_5DEG = 0.007615435495;
/// The largest position covariance on the diagonal, cm^2.
constexpr double KF_MAX_COVARIANCE = 2.5e9;

/// One fix of the GNSS-only trajectory history.
struct KFGpsOnlyEntry_t {
    int32_t i32TimeDiff;     ///< s
    double dSpeed;           ///< cm/s
    double dHeading;         ///< rad
    double dHeadingChange;   ///< rad in [-pi, pi]
    double dTravel;
    double dTravelChange;
    double dLatitude;
    double dLongitude;
    double dEast;            ///< cm from the newest entry
    double dNorth;
    double dGpsSpeed;
    uint8_t ui8Satellites;
    uint16_t ui16Hdop;       ///< x 1000
};

struct KFGpsOnlyHistory_t {
    KFGpsOnlyEntry_t aEntries[KF_GPSONLY_HISTORY];
    uint32_t ui32Write;
    uint32_t ui32Count;
};

/// The value series of the GNSS-only line fit, one value per fitted entry.
enum KFGpsOnlySeries_t : uint32_t {
    KF_FIT_POINT_DISTANCE = 0,     ///< cm from the line, right of the travel positive
    KF_FIT_HEADING_CHANGE = 1,     ///< degrees
    KF_FIT_HEADING_DEVIATION = 2,  ///< fix heading less the fitted heading, degrees in [-180, 180]
    KF_FIT_TRAVEL_CHANGE = 3,      ///< degrees
    KF_FIT_SERIES = 4
};

struct KFGpsOnlyStatistics_t {
    double dMean;
    double dStdDev;  ///< divisor n - 1
    double dMin;
    double dMax;
};

/// The line fit through the newest entries of the trajectory history.
struct KFGpsOnlyFit_t {
    uint32_t ui32Points;  ///< fitted entries, the newest first
    double aadValues[KF_FIT_SERIES][KF_GPSONLY_HISTORY];  ///< [series][0]: the newest entry
    KFGpsOnlyStatistics_t aStatistics[KF_FIT_SERIES];
    double adSegmentLength[KF_GPSONLY_HISTORY - 1];  ///< cm from entry k + 1 to k, negative against the travel
};

/// The zero-offset processor of the filter.
class GyroAV0Processor : public IGyroAV0Processor {
public:
    void deactivate() override;
    /// A sensor-supplied AV0 of state 1 that differs from the last one forwarded goes to the
    /// fusion layer as the second and as the current AV0.
    void update(FL* pFL, const AngVelMsg_t* pSample) override;
    void endUpdate() override {}

    int32_t i32LastForwarded = 0;
};

/// The GNSS consistency ring: {|velocity - displacement| in cm, speed + distance in cm}.
struct KFGPSConsistency_t {
    double adEntries[KF_GPS_CONSISTENCY_RING][2];
    uint32_t ui32Write;
    uint32_t ui32Fill;
};

/// The step distance record and the step results.
struct KF_t {
    VPDistanceRecord_t stepDistance;
    VPDistanceRecord_t distance;
};

struct KF : VPObject, KF_t, ISensorMessageProcessor {
    explicit KF(VPObject* pParentObject = nullptr);
    ~KF() override;

    int Destroy() override { return 0; }
    /// Forwards to the owner's processors; 1.
    int processMessage(const ISensorMessage& msg) override;
    int beginCycle() override { return 1; }
    int endCycle() override { return 1; }

    void setRoadNetworkAvailable(uint8_t ui8Flag) { ui8RoadNetwork = ui8Flag; }
    void setForceGPSFeedback(uint8_t ui8Flag) { ui8ForceGPSFeedback = ui8Flag; }
    DWSSensorProcessor* getFrontDWSProcessor() { return &frontDWS; }
    DWSSensorProcessor* getRearDWSProcessor() { return &rearDWS; }
    const KFGPSConsistency_t& getGPSConsistencyHistory() const { return gpsConsistency; }

    // Owner and buffers.
    IKFOwner* pOwner = nullptr;
    VPDiag* pDiag = nullptr;
    DRDeltaInfo* pDeltaInfo = nullptr;
    int32_t* pi32NumDeltas = nullptr;
    uint32_t ui32DeltaCapacity = 0;

    // Derived constants.
    double dSecondsPerTick = 0.001;
    double dAVFactor = 0.0;

    // Ring cursor of the current update.
    uint32_t ui32UpdateTime = 0;
    const FLLogicalMsg_t* pFirst = nullptr;
    const FLLogicalMsg_t* pLast = nullptr;
    const FLLogicalMsg_t* pRead = nullptr;
    const FLLogicalMsg_t* pStop = nullptr;
    uint8_t ui8FirstEntry = 0;
    int32_t i32StartTime = 0;  ///< time of the last distance sample when the update began

    // Heading and speed of the step.
    double dStepHeadingChange = 0.0;
    double dHeadingSum = 0.0;  ///< since the last GNSS fix
    int32_t i32Speed = 0;
    int32_t i32Speed2 = 0;
    double dSpeedVariance = VP_UNKNOWN_VARIANCE;

    // DR positions.
    DRPosition_t drPosition;
    DRPosition_t drStart;
    DRPosition_t drWork;
    DRPosition_t drWheel;
    double dAccumulatedHeading = VP_GPS_INVALID_VALUE;
    double dStandstillDrift = 0.0;  ///< 1/1000 degree
    double dStandstillDriftAV = 0.0;
    int32_t i32StandstillDriftTime = 0;

    // GNSS records and fusion state.
    GPSPosition_t gpsCurrent;
    GPSPosition_t gpsPrevious;
    int32_t i32GpsAge = 0;
    int32_t i32GpsSpeed3D = VP_GPS_INVALID_VALUE;
    const GPSDOPMsg_t* pLastDOP = nullptr;
    int32_t i32Mismatch = 0;
    double dGpsDistance = 0.0;
    double dGpsSpeed = 0.0;
    double dGpsHeadingChange = 0.0;
    int32_t i32FusionKind = 0;
    int32_t i32HeadingCode = 0;
    int32_t i32PositionCode = 0;
    uint8_t ui8PositionFusion = 0;
    uint8_t ui8HeadingFusion = 0;
    uint8_t ui8GpsReset = 0;
    GPSFixDeltaInfo gpsDelta{};
    KFGPSConsistency_t gpsConsistency{};
    double adAVRing[KF_AV_RING]{};  ///< no operation fills it: its mean counts as 0
    uint8_t ui8AVRingFilled = 0;
    int32_t i32AVCount = 0;         ///< since the fix; no operation adds to them
    int32_t i32AVSum = 0;
    uint32_t ui32AVTime = 0;

    // Speed-pulse wheel records: centre, left, right.
    VPSpeedFilterState_t aWheels[3]{};

    // Flags of the update.
    uint8_t ui8DRInitialised = 0;
    uint8_t ui8DistanceData = 0;
    uint8_t ui8Reverse = 0;
    uint8_t ui8ReverseSeen = 0;
    uint8_t ui8CenterPropagate = 0;
    uint8_t ui8GpsFixes = 0;

    // Calibration window and learning.
    KFHistory_t history{};
    KFAV0State_t av0{};
    KFAVScale_t avScale;

    // GNSS-only state.
    uint8_t ui8GpsOnly = 0;
    uint8_t ui8GpsOnlyReversal = 0;
    uint8_t ui8GpsOnlyFixSeen[2]{};                 ///< fix in this cycle, position usable
    uint8_t ui8GpsOnlyConsecutive = 1;
    uint8_t ui8GpsOnlyFitDone = 0;
    int32_t i32GpsOnlyQuality = 0;                  ///< 0 to 10
    double dGpsOnlyReference = 0.0;
    double dGpsOnlyHeading = VP_GPS_INVALID_VALUE;  ///< rad, -1000000 none
    double dGpsOnlyHeadingVariance = 0.0;
    int32_t i32OutageCount = 0;
    double dOutageDistance = 0.0;                   ///< cm
    KFGpsOnlyHistory_t gpsOnlyHistory{};
    double dPrevMapHeading = 0.0;                   ///< rad, from the map feedback
    int32_t i32MapDistanceSinceTurn = 0;            ///< cm, from the map feedback
    uint8_t ui8OnRoad = 0;                          ///< from the map feedback
    double dFittedHeading = 0.0;                    ///< degrees
    KFGpsOnlyFit_t gpsOnlyFit{};
    double dGpsOnlyScore = 0.0;                     ///< E of the quality, 100 the best
    double dFeedbackHeading = -1.0;
    uint8_t ui8BigTurn = 0;                         ///< the map turned by more than 25 degrees
    int32_t i32MapReference = -1;                   ///< from the map feedback
    int32_t i32PrevMapDistance = 0;                 ///< cm, from the map feedback

    // Map feedback: the curve record and the learning counts.
    KFCurve_t curve{};
    int32_t i32LatAccCount = 0;
    int32_t i32LatAccLevel = 0;
    int16_t i16WheelTrackCount = 0;
    int32_t i32HeadingResult = -1;  ///< 1/1000 degree, -1 none

    // Sensor-mode words shared with the fusion layer.
    uint32_t ui32Configured = KF_INITIAL_CONFIGURED;
    uint32_t ui32CurrentMode = KF_INITIAL_MODE;
    uint32_t ui32RequestedMode = KF_INITIAL_MODE;
    uint32_t ui32Reasons = 0;

    // Standstill ring.
    int32_t ai32Standstill[KF_STANDSTILL_RING]{};
    uint32_t ui32StandstillWrite = 0;
    int64_t i64StandstillSum = 0;

    double dWheelTrack = KF_DEFAULT_WHEELTRACK;              ///< VPFL_WHEELTRACK, cm
    double dDwsLatAccFactor = KF_DEFAULT_DWS_LATACC_FACTOR;  ///< VPFL_DWS_LATACC_FACTOR

    int16_t i16Temperature = KF_NO_TEMPERATURE;
    uint8_t ui8RoadNetwork = 0;
    uint8_t ui8ForceGPSFeedback = 0;
    uint8_t ui8DWSCalibrated = 0;

    // Owned processors.
    GyroAV0Processor av0Processor;
    PressureSensorProcessor pressure;
    DWSSensorProcessor frontDWS{1, 2};
    DWSSensorProcessor rearDWS{3, 4};
    CenterDistanceSensorProcessor centerDistance;
    CameraSensorProcessor camera;
};

// Object and update cycle.
int vpKFCreate(KF* pKF, IKFOwner* pOwner, const utUtilities_t* pUtilities, VPDiag* pDiag, DRDeltaInfo* pDeltaInfo,
               int32_t* pi32NumDeltas, uint32_t ui32DeltaCapacity = KF_DEFAULT_DELTA_CAPACITY);
int vpKFUpdate(KF* pKF, uint32_t ui32Time, const FLLogicalMsg_t* pFirst, const FLLogicalMsg_t* pLast,
               const FLLogicalMsg_t* pRead, const FLLogicalMsg_t* pStop);
int vpKFResetLearnedState(KF* pKF);
int vpKFSetDerivedConstants(KF* pKF);
int vpKFSetPosition(KF* pKF, uint16_t ui16Flags, int32_t i32Lon, int32_t i32Lat, int32_t i32Heading);
int vpKFSetDeltaBuffer(KF* pKF, DRDeltaInfo* pDeltaInfo, uint32_t ui32DeltaCapacity = KF_DEFAULT_DELTA_CAPACITY);
int vpKFSetAV0(KF* pKF, int32_t i32Value, int32_t i32State);
int vpKFSetAV0Second(KF* pKF, int32_t i32Value, int32_t i32State);
int vpKFClearAVTime(KF* pKF);
/// After a runtime block was applied: the centre-distance processor restarts from the centre
/// wheel record, the wheel-speed processors restart with the rear one on the left and right
/// records, and wheel-speed calibration is latched when the rear one then has wheel data.
void vpKFRestoreProcessors(KF* pKF);
/// True when the entry's message is taken; asks the owner to switch sensors for types 1 to 5.
bool vpKFAcceptMessage(KF* pKF, const FLLogicalMsg_t& entry);
/// Moves a DR position by d cm along its heading and grows its covariance.
void vpKFPropagate(KF* pKF, DRPosition_t& position, double dDistance, double dVariance);
/// DR position and heading known: the DR-initialised flag is set and the DR heading variance is
/// known. The flag alone is also set by a GNSS reset that gave no heading.
bool vpKFDRKnown(const KF* pKF);
/// The temperature input of a temperature message.
void vpKFTemperature(KF* pKF, int16_t i16Temperature);
/// Applies a sensor-mode change to the requested and current masks; true when the requested one changed.
bool vpKFApplyModeChange(KF* pKF, uint32_t ui32Bit, bool bOn);

// GNSS intake and fusion.
int vpKFReadGPS(KF* pKF, const FLLogicalMsg_t& fix);
double vpKFGPSStdDev(const KF* pKF, const GPSDOPMsg_t& dop);
int vpKFFuseGPS(KF* pKF, DRPosition_t& position);
int vpKFDelayedGPSUpdate(KF* pKF, DRPosition_t& position);
/// The 2x2 update of `in` by a measured position with covariance R and weight w into `out`.
void vpKFMeasurementUpdate(DRPosition_t& out, const DRPosition_t& in, double dLat, double dLon, const double adR[4],
                           double w);
void vpKFRollGPS(KF* pKF);
bool vpKFFusionAllowed(const KF* pKF);
bool vpKFHeadingFusionAllowed(const KF* pKF);
void vpKFHeadingFromGPS(KF* pKF, DRPosition_t& position, const GPSPosition_t& gps);
/// Empties the history window.
void vpKFClearHistory(KF* pKF);

// GNSS-only mode.
void vpKFResetGPSOnly(KF* pKF);
/// Records the fix in the trajectory history and derives the GNSS-only heading and quality.
int vpKFGPSTrajectoryFit(KF* pKF, const GPSDOPMsg_t* pDop, double dGpsSpeed);
/// Extrapolates the last GNSS speed and heading in an update without a fix.
int vpKFGPSOutageStep(KF* pKF);

// Calibration window and learning.
int vpKFEvaluateWindow(KF* pKF);
int vpKFLearnDPP(KF* pKF);
int vpKFLearnAV0(KF* pKF, int32_t i32Mean);
/// Map feedback of a cycle: curve learning, GNSS-only map tracking, heading and position; 0.
int vpKFFeedback(KF* pKF, const PLFeedback* pFeedback);
/// Fuses a measured heading (rad, variance rad^2) with weight w into the position's heading.
void vpKFFuseHeading(DRPosition_t& position, double dHeading, double dVariance, double w);
/// Adds a value to the zero-offset ring; true when a mean is ready.
bool vpKFFilteredMean(KFAV0State_t& state, double dValue, double dTolerance);
