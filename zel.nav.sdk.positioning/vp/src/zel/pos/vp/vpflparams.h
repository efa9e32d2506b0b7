// VPFLParams_t: the process-wide parameter set of the fusion layer, shared by every FL and read
// directly by the Kalman filter.
#pragma once

#include <cstdint>

/// Sensor selections of VPFL_DISTANCE_SENSOR and VPFL_HEADING_SENSOR.
constexpr uint32_t VPFL_CENTER_SPEED_PULSE = 1;
constexpr int32_t VPFL_ANGULAR_VELOCITY = 0;
constexpr uint32_t VPFL_DIFFERENTIAL_SPEED_PULSE = 2;

struct VPFLParams_t {
    uint8_t ui8AVLearnFlag;            ///< VPFL_AVLEARNFLAG
    uint8_t ui8PLFeedback;             ///< VPFL_PLFEEDBACK
    uint8_t ui8CalcSampleRate;         ///< VPFL_CALCSAMPLERATE
    double dInsSampleRate;             ///< VPFL_INS_SAMPLERATE
    int16_t i16TicksPerSample;         ///< VPFL_TICKS_PERSAMPLE
    double dAVScaleFactor;             ///< VPFL_AVSCALEFACTOR
    double dStdGps;                    ///< VPFL_STD_GPS, cm per unit of HDOP
    int16_t i16MinSigGpsDist;          ///< VPFL_MINSIG_GPSDIST, cm
    int16_t i16MaxStraightAngVelDelta; ///< VPFL_MAXSTRAIGHT_ANGVELDELTA
    int16_t i16MaxDrGpsDistDelta;      ///< VPFL_MAXDRGPS_DISTDELTA, cm
    int16_t i16MinDrDistForHdg;        ///< VPFL_MINDRDIST_FORHDG, cm
    int16_t i16MinGpsDistForHdg;       ///< VPFL_MINGPSDIST_FORHDG, cm
    uint32_t ui32FusionSeparationTol;  ///< VPFL_FUSIONSEPARATIONTOL
    uint8_t ui8DppLearnFlag;           ///< VPFL_DPPLEARNFLAG
    uint8_t ui8WheelTrackLearnFlag;    ///< VPFL_WHEELTRACK_LEARNFLAG
    int32_t i32HeadingSensor;          ///< VPFL_HEADING_SENSOR
    uint32_t ui32DistanceSensor;       ///< VPFL_DISTANCE_SENSOR
    int16_t i16GyroTempWeight;         ///< VPFL_GYRO_TEMP_WEIGHT, 0 to 5
    uint32_t ui32DrCovHdgFactor;       ///< VPFL_DRCOV_HDGFACTOR
    uint32_t ui32DrCovDistFactor;      ///< VPFL_DRCOV_DISTFACTOR
    double dGpsStdDistMultInc;         ///< VPFL_GPSSTD_DISTMULT_INC
    double dGpsFusionHdgTol;           ///< VPFL_GPSFUSION_HDGTOL, rad
    double dGpsFusionDistRatioTol;     ///< VPFL_GPSFUSION_DISTRATIO_TOL
    double dGpsSampleRate;             ///< VPFL_GPS_SAMPLERATE
    uint8_t ui8GpsSAErrorFlag;         ///< VPFL_GPS_SAERROR_FLAG
    uint8_t ui8DwsLatAccFactorFlag;    ///< VPFL_DWS_LATACCFCTR_FLAG
    uint16_t ui16GpsOutageDrMaxDistance;  ///< VPFL_GPSOUTAGE_DRMAXDISTANCE
    uint16_t ui16GpsOutageDrMaxTime;      ///< VPFL_GPSOUTAGE_DRMAXTIME
    uint32_t ui32GpsFusionAngVelTol;   ///< VPFL_GPSFUSION_ANGVEL_TOL
    double dGpsFusionKWeight;          ///< VPFL_GPSFUSION_KWEIGHT
    int32_t i32GyroNoiseTol;           ///< VPFL_GYRO_NOISE_TOL
    uint16_t ui16GpsOnlyHeadingSpeed;  ///< cm/s above which GPS-only mode takes the GNSS heading
    int32_t i32DRSourceMode;           ///< 1: the DR position of an update is the wheel-speed copy
};

/// The defaults that the Kalman filter's creation writes into the set.
const VPFLParams_t& vpFLDefaultParams();
/// The one process-wide set.
VPFLParams_t& vpFLParams();
