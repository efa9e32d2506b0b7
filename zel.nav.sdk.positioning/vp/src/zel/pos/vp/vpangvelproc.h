// ZEL::CGyroProcessor: the gyro processor beside the engine. After every calculation it
// supervises the gyro zero offset (AV0), learns the angular-velocity scale (AVS) from turns,
// follows the map matcher's on-road state, re-aligns map matching to GNSS and switches between
// sensor fusion and GNSS-only operation; its vehicle-information record travels in the runtime
// image as the SYSINFO block.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "zel/pos/vp/drposition.h"
#include "zel/pos/vp/vpgpsposition.h"
#include "zel/pos/vp/vplogger.h"
#include "zel/pos/vp/vpplonroad.h"
#include "zel/pos/vp/vpplsetpos.h"
#include "zel/pos/vp/vpposprocessor.h"
#include "zel/pos/vp/vpscalarfilter.h"
#include "zel/pos/vp/vpvaluewindow.h"

class RawMemBuffer;
class VPAngVel;
class VPGPS;
class VPSpeedPulse;
class VPTemperature;
struct FL;
struct OnOffRoad;
struct PL;
struct PLFLData;
struct VPSystem;

namespace ZEL {

/// Sensor modes.
constexpr uint32_t GYRO_MODE_FUSION = 1;
constexpr uint32_t GYRO_MODE_GPS_ONLY = 2;
/// The reason bit of the GNSS-only switch.
constexpr uint32_t GYRO_GPS_ONLY_REASON = 0x80000000u;

/// Flag bits of the vehicle-information record.
constexpr uint32_t SYSINFO_CHASSIS_ID = 0x10;
constexpr uint32_t SYSINFO_KI_CODE = 0x08;
constexpr uint32_t SYSINFO_AVS_NORM = 0x800;
constexpr uint32_t SYSINFO_DATA_GENERATION = 0x1000;
/// Payload version written; files up to version 2 carry no SYSINFO.
constexpr uint32_t SYSINFO_PAYLOAD_VERSION = 2;
constexpr uint16_t SYSINFO_MIN_FILE_VERSION = 3;
/// More than this many bytes must be free for a write.
constexpr uint16_t SYSINFO_MIN_FREE = 433;

struct VehicleSysInfo {
    char aszIds[3][32];
    char szDescription[128];
    uint32_t aui32Counters[2];
    char szText16[16];
    uint32_t aui32Values4[4];
    char szChassisId[32];
    uint32_t ui32KICode;
    char szTextA[32];
    char szTextB[16];
    char szTextC[32];
    uint32_t aui32Values2[2];
    uint32_t aui32Values5[5];  ///< the last is the AV scale normalisation
    uint32_t ui32DataGeneration;
    uint32_t ui32Flags;
    uint8_t ui8Valid;
};

/// Bytes of a SYSINFO payload of payload version 2 and later, and of version 1.
constexpr uint32_t SYSINFO_PAYLOAD_SIZE = 422;
constexpr uint32_t SYSINFO_PAYLOAD_SIZE_V1 = 418;

/// Turn detector states.
constexpr int32_t AVTURN_IDLE = 0;
constexpr int32_t AVTURN_START = 1;
constexpr int32_t AVTURN_TURNING = 2;
constexpr int32_t AVTURN_COMPLETE = 3;
constexpr int32_t AVTURN_PAUSE = 4;

struct AVPhaseSums {
    double dRawAV = 0.0;
    double dOffsets = 0.0;  ///< offset x samples
    double dSamples = 0.0;
};

struct AVTurn {
    double dStartHeading = 0.0;
    double dEndHeading = 0.0;
    double dFirstStartHeading = 0.0;
    double dStartPhaseEndHeading = 0.0;
    double dChangeValid = 0.0;  ///< accumulated over pairs of valid headings
    double dChangeAll = 0.0;
    double dStartFigure = 0.0;  ///< GNSS variance figure at the start
    AVPhaseSums startPhase;
    AVPhaseSums turnPhase;
    uint32_t ui32StartTime = 0;
    uint32_t ui32EndTime = 0;
    uint32_t ui32LastTime = 0;
    int32_t i32TurningCycles = 1;
    double dPenalty = 0.0;
    int32_t i32State = AVTURN_IDLE;
    int32_t i32GpsDirection = 2;
    int32_t i32GyroDirection = 2;
    int32_t i32ThirdDirection = 2;
    double dE1 = 0.0;
    double dE2 = 0.0;
    double dE3 = 0.0;
    double dMean = 0.0;
    double dVarianceFigure = 0.0;
    double dGyroAngle = 0.0;
    double dCircles = 0.0;
    double dRatio = 0.0;
    uint8_t ui8Consistent = 0;
    uint8_t ui8Conflict = 0;
    uint8_t ui8Valid = 0;
    double dDuration = 0.0;
};

/// The answer of a turn evaluation.
struct AVTurnResult {
    double dMean = 0.0;
    double dVariance = 0.0;
    bool bValid = false;
};

struct AV0Candidate {
    int32_t i32Value = 0;
    int32_t i32Temperature = 0;
    int32_t i32SpeedPulse = 0;
    int32_t i32Range = 0;
    int32_t i32Count = 0;
    double dQualitySum = 0.0;
    uint8_t ui8Valid = 0;
};

struct AV0Output {
    int32_t i32Value = 0;
    int32_t i32State = 0;
    uint8_t ui8Pending = 0;
};

struct AVSample {
    int32_t i32Value;
    uint32_t ui32Time;
    uint8_t ui8Counted;
};

struct AVWindowStats {
    uint32_t ui32N = 0;
    double dSum = 0.0;
    double dSquares = 0.0;
    int32_t i32Min = 4096;
    int32_t i32Max = 0;
    double dMean = 0.0;
    double dRmsAV0 = 0.0;
    double dRmsSecond = 0.0;
    double dStdDev = 0.0;
    uint8_t ui8Disturbed = 0;
    int32_t i32DisturbedKind = 0;
    uint32_t ui32NewCount = 0;
    double dNewSum = 0.0;
    uint8_t ui8Moving = 0;
};

/// The learner of a GNSS-based AV0 correction.
struct GpsAV0Learner {
    double dPrevHeading = 0.0;
    uint8_t ui8HavePrev = 0;
    uint32_t ui32GateCount = 0;
    double dHeadingSum = 0.0;
    double dGyroSum = 0.0;
    uint32_t ui32Cycles = 0;
    std::deque<double> values;
    int32_t i32Correction = 0;
    uint8_t ui8Learned = 0;
    int32_t i32PrevFusionKind = 0;
};

/// The GNSS information of one cycle.
struct GyroGpsCycle {
    bool bFigure = false;
    double dFigure = 0.0;
};

/// What the processor calls in the map matcher: set a position (flags, lon, lat, heading, mode,
/// candidate reset) and set the on/off-road state (the previous state back).
using GyroSetPositionFn = int (*)(PL* pPL, uint16_t ui16Flags, int32_t i32Lon, int32_t i32Lat, int32_t i32Heading,
                                  int32_t i32Mode, uint8_t ui8Reset);
using GyroSetOnOffRoadFn = int32_t (*)(OnOffRoad* pOnOffRoad, int32_t i32State);

/// Disturbance kind of a sample window: 1 for a range of 9 or more, 2 when range x RMS about
/// the second AV0 passes 500 (the later test wins), else 0.
int32_t vpGyroDisturbance(int32_t i32Range, double dRms);

/// The GNSS variance figure of a velocity speed value (cm/s, above 0; capped at 2400).
double vpGyroGpsVarianceFigure(int32_t i32Speed);

class CGyroProcessor : public IPosProcessor {
public:
    CGyroProcessor();
    ~CGyroProcessor() override;

    int process(VPSystem* pSystem) override;
    void reset() override;
    void registerSysInfo(VPSystem* pSystem) override;

    /// SYSINFO: writes the payload (nothing unless more than 433 bytes are free, the file
    /// version is above 2 and the current record is valid); reads one within its length.
    int writeSysInfo(uint16_t ui16BytesLeft, RawMemBuffer* pBuffer, uint16_t* pui16Length, uint16_t ui16FileVersion,
                     uint32_t ui32Generation);
    int readSysInfo(uint8_t ui8Swap, RawMemBuffer* pBuffer, uint16_t ui16Length, uint16_t ui16FileVersion);

    void initKFAV();
    void switchSensorMode(uint32_t ui32Target);
    int32_t processAV0();
    void processAVScale();
    bool learnAV0FromGPS();
    int32_t updateTurn(AVTurn& turn, bool bStraight, const GyroGpsCycle& gps, double dHeading, bool bHeadingValid);
    double checkTurnDirection(AVTurn& turn, bool* pbConflict) const;
    AVTurnResult evaluateTurn(AVTurn& turn, const GyroGpsCycle& gps);
    void finishTurn(AVTurn& turn, bool bApply, const GyroGpsCycle& gps);
    void processOnOffRoad(const PLFLData& data);
    void checkGPSRealign();

    // Links; the system last handed in stays noted when a failed look-up unbinds.
    VPSystem* pSeenSystem = nullptr;
    VPSystem* pSystem = nullptr;
    PL* pPL = nullptr;
    FL* pFL = nullptr;
    VPGPS* pGPS = nullptr;
    VPAngVel* pAngVel = nullptr;
    VPSpeedPulse* pSpeedPulse = nullptr;
    VPTemperature* pTemperature = nullptr;
    GyroSetPositionFn pfSetPosition = vpPLSetPosition;
    GyroSetOnOffRoadFn pfSetOnOffRoadState = vpplSetOnOffRoadState;

    uint32_t ui32SensorMode = GYRO_MODE_FUSION;

    // AV0 state.
    std::vector<AVSample> window;
    AVWindowStats stats;
    AV0Candidate candidate;
    AV0Candidate best;
    int32_t i32Reference = 0;
    uint8_t ui8HaveReference = 0;
    int32_t i32ReferenceSpeedPulse = 0;
    int32_t i32TempCorrection = 0;
    int32_t i32HoldOff = 0;
    GpsAV0Learner gpsLearner;
    AV0Output av0Out;
    AV0Output av0Second;
    uint8_t ui8AV0OutputEnabled = 1;
    uint32_t ui32LastAVTime = 0;
    int32_t i32SecondAV0 = 0;  ///< v of the cycle

    // AVS state.
    ScalarFilter kfAVFilter;
    ScalarFilter historyFilter;
    ScalarFilter inRangeFilter;
    AVTurn turnA;
    AVTurn turnB;
    AVTurn turnC;
    std::vector<AVTurn> history;
    double adLastHeadings[3] = {};
    uint32_t ui32Headings = 0;
    double dPrevGpsHeading = -1.0;
    bool bPrevGpsHeadingValid = false;

    // On-road state.
    ValueWindow wg;
    ValueWindow wd;
    GyroConsistencyRing ring;
    int32_t i32C1 = 0;
    int32_t i32C2 = 0;
    int32_t i32DistSinceStandstill = 0;
    int32_t i32ConsecutiveFixes = 0;
    int32_t i32GpsOnlyEvidence = 0;
    int32_t i32SpeedSum = 0;
    int32_t i32ExitDistance = 0;
    int32_t i32RequestValue = 0;
    uint8_t ui8SegmentSeen = 0;
    uint8_t ui8GpsOnRoad = 0;
    uint8_t ui8DrOnRoad = 0;
    double dDrHeading = -1.0;
    double dDrHeadingVar = -1.0;
    double dGpsHeading = -1.0;
    double dGpsHeadingVar = -1.0;
    GPSPosition_t gpsCurrent;
    GPSPosition_t gpsPrevious;
    uint8_t ui8HavePrevFix = 0;
    DRPosition_t drCopy;

    // Vehicle information.
    VehicleSysInfo current{};
    VehicleSysInfo loaded{};
    uint8_t ui8IdentityMismatch = 0;
    uint8_t ui8KFInitPending = 0;

    zel::pos::vp::VPLogger logger;
};

/// The SYSINFO callbacks installed by registerSysInfo.
int fnSysInfoCallBackWriteRun(VPSystem* pSystem, uint8_t ui8RuntimeType, uint16_t ui16BytesLeft,
                              RawMemBuffer* pBuffer, uint16_t* pui16Length, uint16_t ui16FileVersion,
                              uint32_t ui32Generation);
int fnSysInfoCallBackReadRun(VPSystem* pSystem, uint8_t ui8Swap, RawMemBuffer* pBuffer, uint16_t ui16Length,
                             uint16_t ui16FileVersion);

}  // namespace ZEL
