// The positioning tool: the one object through which the framework builds, feeds, runs, queries,
// saves and tears down the vehicle-positioning engine.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "vp/lanematching/ILaneMatchProcessor.h"
#include "uttypes.h"
#include "veskcore/positioning/EngineLockRecord.h"
#include "veskcore/positioning/EngineState.h"
#include "veskcore/positioning/ReportSite.h"
#include "veskcore/positioning/VeskSimpleMutex.h"
#include "veskcore/positioning/VeskTypes.h"
#include "zel/common/logging/Logger.h"
#include "zel/nav/middleware/interface/types/geo/GeoPosition.h"
#include "zel/pos/vp/VPSystem.h"
#include "zel/pos/vp/vpflcb.h"
#include "zel/pos/vp/vpplcand.h"

class IPosProcessor;
class ISensorMessage;
class ISensorMessageProcessor;
class VPAngVel;
class VPGPS;
class VPReverse;
class VPSpeedPulse;
class VPTemperature;

namespace ZEL {
class CGyroProcessor;
}  // namespace ZEL

namespace veskcore {

class Candidate;
class Error;
class IPosCmdAction;
class IVeskIOWrapper;
class PositioningConfig;

/// Called only by the data processor: building, calculations, playback steps and teardown on its
/// thread, messages, database events and commands from others under its monitor. Every engine
/// call the tool makes under its own control holds the recursive engine lock.
class PositioningTool {
public:
    using LaneMatchProcessorPtr = std::shared_ptr<vp::lanematching::ILaneMatchProcessor>;
    /// Makes the lane-match processor of a build; may throw a standard exception or yield none.
    using LaneMatchProcessorFactory = std::function<LaneMatchProcessorPtr()>;

    static constexpr const char* kLoggerName = "zel.nav.sdk.positioning.veskcore.positioningtool";
    /// The logged and printed texts of the set-up.
    static constexpr const char* kMemCreateFailed = "utMemCreate() Failed with ErrorCode = ";
    static constexpr const char* kSysCreateFailed = "Failed to create vpSys";
    static constexpr const char* kLaneMatchNotInitialized = "Lane Match Processor is not initialized!";
    static constexpr const char* kSysFromConfig = "SysFromConfig";

    /// Engine object names of the lookup.
    static constexpr const char* kDILName = "VP DIL";
    static constexpr Uint8 kPLObjectId = 3;
    static constexpr Uint8 kFLObjectId = 1;

    /// The engine memory object's budget; the other contexts are unlimited.
    static constexpr Uint32 kEngineMemoryLimit = 0x200000;
    static constexpr char kEngineMemoryTag = 100;
    static constexpr char kMemoryTag = 1;
    static constexpr Uint32 kErrorRecords = 4;

    /// The factory of every later build; an empty one restores the default, which makes the HD
    /// lane-match processor.
    static void setLaneMatchProcessorFactory(LaneMatchProcessorFactory factory);
    /// The default factory's processor.
    static LaneMatchProcessorPtr makeLaneMatchProcessor();

    /// Builds the members and attaches the own gyro processor.
    PositioningTool();
    /// Tears down what createSystem made when destroySystem has not run yet.
    virtual ~PositioningTool();
    PositioningTool(const PositioningTool&) = delete;
    PositioningTool& operator=(const PositioningTool&) = delete;

    /// Purpose numbers of the I/O pool registry.
    virtual Uint32 getRestorePoolId() const;
    virtual Uint32 getSavePoolId() const;
    virtual Uint32 getDILOutputPoolId() const;

    // --- set-up and teardown ---

    /// The four utility contexts and the engine system; 0 or the utility library's code. Does
    /// nothing while they exist (an engine system destroyed by a failed build is created again).
    virtual int createSystem(Error* pError);
    /// Closes a DIL playback, stores the configuration (not owned) and builds the engine.
    virtual void initialize(PositioningConfig* pConfig, Error* pError);
    /// The build: the newest usable runtime image, else the configuration file; then the object
    /// lookup and the lane-match processor.
    virtual void initializeInternal(Error* pError);
    /// createSystem and the configuration-file build alone.
    void initializeFromConfig(Error* pError);
    void lookupEngineObjects(Error* pError);
    /// Destroys the engine objects (and the engine system with them); line goes into the report.
    void destroyEngineObjects(Sint32 line, Error* pError);
    virtual void destroySystem(Error* pError);
    void stopPositioning(Error* pError);
    /// p may be null; registers it with the engine.
    virtual void attachGyroProcessor(IPosProcessor* p);
    IPosProcessor* getGyroProcessor() const { return m_pGyroProcessor; }
    void setLaneMatchProcessor(const LaneMatchProcessorPtr& processor);
    const LaneMatchProcessorPtr& getLaneMatchProcessor() const { return m_pLaneMatchProcessor; }

    // --- calculation and queries ---

    /// The time stamp, a GPS time, then the message into the fusion layer. No lock of its own.
    virtual void processMessage(const ISensorMessage* pMsg, Error* pError);
    /// One map-matching calculation; caches the best candidate, the learned scale and the status.
    virtual void calculate(Error* pError);
    /// Candidate n (1 = best) of the engine with its position in 1e-7 degree.
    bool getEngineCandidate(Sint32 n, VPCandidate& out);
    virtual bool getEngineCandidate(Sint32 n, Candidate& out);
    bool getLastCandidateInfo(Sint32& latitude, Sint32& longitude, Sint32& heading, Uint32& time);
    virtual Uint32 getLastTimestamp();
    /// Moves only forward, except that a step back of more than 5000 ms is a new time base; 0 is
    /// ignored.
    void updateTimestamp(Uint32 timestamp);
    virtual Uint32 getPlayTime();
    Uint32 getLastCalculationTime() const { return m_LastCalculationTime; }
    /// The time of week (ms) of the newest GPS time message.
    Uint32 getGPSTime() const { return m_GPSTime.load(); }
    /// False when the last calculation left nothing to publish.
    virtual bool getAVScaleInfo(double& variance, double& scale, std::int16_t& normalisation, Uint32& time);
    int setAVScale(Sint32 learnState, double scale, double variance);
    bool isGPSOnly();
    virtual Sint32 getSensorMode();
    virtual Sint32 setGPSOnlyMode(bool on);
    bool isStarting() const;
    virtual Sint32 getCandidateGpsDistance();
    /// The map matcher's candidate confidence of its last fusion decision; 0 without it.
    virtual Sint32 getCandidateConfidence() const;
    virtual Sint32 hasNewPositionData() const;
    virtual void getGPSPositionInfo(Sint32& latitude, Sint32& longitude, Sint32& heading) const;
    void getDRPositionInfo(Sint32& latitude, Sint32& longitude, Sint32& heading) const;
    virtual void getDistanceInfo(Sint32& distance, Sint32& headingDifference) const;
    bool getSetPosition(zel::nav::middleware::interface::types::GeoPosition& out) const;
    virtual void addMessageProcessor(ISensorMessageProcessor* pProcessor);
    /// The map-matching object's database state; false (error 9) without one.
    virtual bool getMapMatchingState(MapMatchingState& out, Error* pError);
    /// The fusion layer's dead-reckoned position, heading and speed; false without a fusion layer.
    virtual bool getDRState(DRState& out);
    /// The Kalman filter's wheel-speed calibrations; false without a fusion layer.
    virtual bool getWheelCalibrations(WheelCalibration (&out)[kCalibratedWheels]);
    /// The map matcher's count of set positions after the last calculation.
    virtual Sint32 getSetPositionCount() const { return static_cast<Sint32>(m_SetPositionCount); }
    /// A learning-values reset resets the fusion layer's learned values; other commands do nothing.
    virtual void executeCommand(IPosCmdAction* pCommand);

    // --- positions from outside and map events ---

    /// Hands a position (1e-5 degree) to map matching; a refusal is error 32.
    void setPosition(Uint16 source, const FLPositionInfo& position, Sint32 heading, Sint32 mode, Error* pError);
    /// The map matcher's own GNSS position as the position; 0.
    virtual int forceGPSPosition();
    /// The same from a middleware position (360/2^32 degree), remembered for getSetPosition.
    void setPositionFromGeo(Uint16 source, const zel::nav::middleware::interface::types::GeoPosition& geo,
                            Sint32 heading);
    /// The map was opened or changed / closed.
    virtual void updateDatabase();
    virtual void releaseDatabase();
    /// A position was set while the map matcher still waited for its first valid data.
    bool isPositionSetWhileStarting() const { return m_bPositionSetWhileStarting; }

    /// Learned distance per pulse x 1000 of wheel 0 centre, 1 left, 2 right; for an unlearned
    /// centre wheel the side wheels' mean, or the one learned side wheel's value.
    virtual void getDistPerPulse(Uint16 wheel, Sint32* pDistPerPulse, std::int16_t* pLevel, std::int16_t* pCount);
    /// Only while the centre wheel's distance per pulse is unlearned.
    void setAVScaleFactor(Error* pError, double factor);

    // --- runtime images, DIL recording and playback ---

    /// Saves the next generation (the flag is not used).
    virtual void saveRuntimeInformation(bool flag, Error* pError);
    /// Saves with the given generation.
    void saveRuntimeInformation(Uint32 generation, Error* pError);
    /// A generation above every one seen; 0 or the utility library's code.
    int saveNextGeneration();
    /// Through every wrapper of the save pool; 0 when at least one saved.
    int saveRuntimeGeneration(Uint32 generation, const utUtilities_t& context);
    /// The newest usable image of the restore pool; 0 or the utility library's code.
    int restoreRuntimeInformation(const utUtilities_t& context);
    /// The restore of a build; a failure leaves nothing built for the configuration-file build.
    int restoreRuntimeOnInit(Error* pError);
    /// A restore while none has been done.
    virtual void restoreRuntimeIfNeeded(Error* pError);
    Uint32 getGeneration() const { return m_Generation; }
    Uint32 getRestoredGeneration() const { return m_RestoredGeneration; }
    Uint32 getRestoredPoolId() const { return m_RestoredPoolId; }
    virtual void startDILRecording(Error* pError);
    virtual void flushDILRecord();
    virtual int stopDILRecording(Error* pError);
    bool isDILRecordRunning() const { return m_DILRecordRuns; }
    /// The first wrapper of the DIL output pool; null without one.
    IVeskIOWrapper* getDILOutputWrapper();
    /// Command markers around a replay of held messages (block 25, id 1 and 2, the counter).
    virtual int recordCommandBegin(Uint32 counter);
    virtual int recordCommandEnd(Uint32 counter);
    virtual void openDILPlayback(Error* pError);
    virtual void closeDILPlayback(Error* pError);
    /// One playback step; false at the end of the file or at the first step that fails.
    bool playStep(VPCandidate* pCandidate, Uint32* pPlayTime);
    virtual bool playStep(Candidate* pCandidate, Uint32* pPlayTime);

    // Engine objects of the last build (null when absent).
    PL* getPL() const { return m_pPL; }
    FL* getFL() const { return m_pFL; }
    VPSystem& getSystem() { return *m_pSystem; }
    const utUtilities_t& getEngineUtilities() const { return m_EngineUtilities; }
    const utUtilities_t& getConfigUtilities() const { return m_ConfigUtilities; }
    const utUtilities_t& getRuntimeUtilities() const { return m_RuntimeUtilities; }
    bool isSystemCreated() const { return m_bSystemCreated; }
    bool isRuntimeRestored() const { return m_bRuntimeRestored; }

protected:
    /// Reports a PositioningErrorInfo of the site.
    static void report(Error* pError, const ReportSite& site, Sint32 nativeCode, const Error* cause = nullptr,
                       const WStringList& parameters = WStringList());

private:
    /// A context's semaphore over its lock record (made on first use; none when that fails).
    void createContextSemaphore(utUtilities_t& context, std::size_t record);
    /// Memory object and error list of a context.
    void createContextParts(utUtilities_t& context, char tag, Uint32 limit);
    void destroyContext(utUtilities_t& context, std::size_t record);
    /// The configuration-file build (false when it stopped early).
    bool buildFromConfigFile(Error* pError);
    void attachLaneMatchProcessor();
    void clearEngineObjects();
    void refreshStatusCache();
    void takeBestCandidate(Uint32 timestamp);
    void takeAVScale();
    int recordCommandMarker(Uint8 id, Uint32 counter);
    /// The candidate with its position in 1e-7 degree.
    static VPCandidate toCandidateUnits(const VPCandidate& engine);

    PositioningConfig* m_pConfig = nullptr;
    IVeskIOWrapper* m_pDILPlayWrapper = nullptr;
    /// The engine; made anew when a teardown or a failed build destroyed the one before.
    std::unique_ptr<VPSystem> m_pSystem = std::make_unique<VPSystem>();
    PL* m_pPL = nullptr;
    FL* m_pFL = nullptr;
    VPDIL* m_pDIL = nullptr;
    VPGPS* m_pGPS = nullptr;
    VPAngVel* m_pAngVel = nullptr;
    VPSpeedPulse* m_pSpeedPulse = nullptr;
    VPTemperature* m_pTemperature = nullptr;
    VPReverse* m_pReverse = nullptr;
    Uint32 m_Timestamp = 0;
    VeskSimpleMutex m_TimestampMutex;
    Uint32 m_PlayTime = 0;
    Uint32 m_LastCalculationTime = 0;
    utUtilities_t m_BaseUtilities{};
    utUtilities_t m_EngineUtilities{};
    utUtilities_t m_ConfigUtilities{};
    utUtilities_t m_RuntimeUtilities{};
    std::unique_ptr<EngineLockRecord> m_pLockRecords[3];
    bool m_bSetPositionValid = false;
    zel::nav::middleware::interface::types::GeoPosition m_SetPosition;
    Sint32 m_SetPositionHeading = 0;
    bool m_bPositionSetWhileStarting = false;
    bool m_DILRecordRuns = false;
    bool m_bCandidateValid = false;
    VeskSimpleMutex m_CandidateMutex;
    Sint32 m_CandidateLatitude = 0;
    Sint32 m_CandidateLongitude = 0;
    Sint32 m_CandidateHeading = 0;
    Uint32 m_CandidateTime = 0;
    /// Written on the sensor path, read by the calculation.
    std::atomic<Uint32> m_GPSTime{0};
    IPosProcessor* m_pGyroProcessor = nullptr;
    std::unique_ptr<ZEL::CGyroProcessor> m_pOwnGyroProcessor;
    bool m_bRuntimeRestored = false;
    bool m_bSystemCreated = false;
    Uint32 m_SetPositionCount = 0;
    Uint32 m_RestoredPoolId = 0;
    double m_AVScaleVariance = 0.0;
    double m_AVScale = 0.0;
    std::int16_t m_AVScaleNorm = 0;
    Uint32 m_AVScaleTime = 0;
    Uint32 m_Generation = 0;
    Uint32 m_RestoredGeneration = 0;
    Sint32 m_GPSPosition[2] = {};  ///< {longitude, latitude}
    Sint32 m_DRPosition[2] = {};
    Sint32 m_GPSHeading = 0;
    Sint32 m_DRHeading = 0;
    Sint32 m_Distance = 0;
    Sint32 m_HeadingDelta = 0;
    LaneMatchProcessorPtr m_pLaneMatchProcessor;
    zel::common::logging::Logger m_Logger{kLoggerName};
    VeskSimpleMutex m_EngineMutex;
};

}  // namespace veskcore
