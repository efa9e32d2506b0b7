// The fusion layer's runtime block: one field list read and written by the same codec, the
// checks of a block before it is applied, and the apply with its learn-flag and version rules.
#include "zel/pos/vp/vpflruntime.h"

#include "zel/pos/vp/drposition.h"
#include "zel/pos/vp/rawmembuffer.h"
#include "zel/pos/vp/sysutils/utsemguard.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vpfl.h"
#include "zel/pos/vp/vpflcb.h"
#include "zel/pos/vp/vpflparams.h"
#include "zel/pos/vp/vpflrecord.h"
#include "zel/pos/vp/vpgpsposition.h"
#include "zel/pos/vp/vpparamnames.h"
#include "zel/pos/vp/vpsignatures.h"
#include "zel/pos/vp/vpspeedp.h"

namespace {

// Each refusal of a block carries one of these texts in the error list. The size text also covers
// a block that runs out while it is being read.
const char* const kTxtType = "Invalid FL Runtime Type";
const char* const kTxtVersion = "Invalid FL Runtime Version";
const char* const kTxtSize = "Invalid FL Runtime Size";
const char* const kTxtPositionRange = "Invalid FL Runtime position values";
const char* const kTxtNumBytes = "pNumBytes";

/// Versions with the position records and with the AV scale variance.
constexpr uint8_t kVersionPositions = 18;
constexpr uint8_t kVersionScaleVariance = 19;
/// Migrations of full blocks written by older versions.
constexpr uint8_t kVersionOldGpsDefaults = 3;
constexpr uint8_t kVersionOldDistFactor = 15;
// A block of version 3 or below gets this tolerance and kOldStdGps in place of whatever it
// carried. kOldDistFactor is different: it is only compared with, and a match becomes
// kNewDistFactor.
constexpr uint32_t kOldFusionSeparationTol = 1000;
constexpr double kOldStdGps = 2500.0;
constexpr uint32_t kOldDistFactor = 15;
constexpr uint32_t kNewDistFactor = 400;
/// The learn state after a restore: settled.
constexpr int32_t kRestoredLearnState = 2;

/// One wheel's learned distance per pulse.
struct WheelImage {
    double dDpp = 0.0;
    // A negative variance cannot come from a measurement, so a wheel that nothing has filled stays
    // distinguishable from one with a variance of 0.
    double dVariance = -1.0;
    uint16_t ui16Level = 0;
    uint16_t ui16Count = 0;
};

/// Everything the block carries, in the forms of the fusion layer.
struct FLImage {
    uint8_t ui8Type = 0;
    // A captured image keeps this default, so a save writes the newest version. A read overwrites
    // it with the version byte of the block before any further field is decoded.
    uint8_t ui8Version = VPFL_RUNTIME_VERSION;
    // For versions below 18 both position records keep their constructed state, and apply() leaves
    // the records of the filter alone.
    DRPosition_t drPosition;
    GPSPosition_t gpsRecord;
    double dWheelTrack = 0.0;
    WheelImage aWheels[3];  ///< by wheel type: centre, left, right
    int32_t i32AV0 = 0;
    double dAVFactor = 0.0;
    // A save writes only 0 or 1 here. On a restore any non-zero value counts as set, and apply()
    // then tests it against the restored position.
    uint8_t ui8DRInitialised = 0;
    double dLatAccFactor = 0.0;
    int32_t i32LatAccCount = 0;
    int32_t i32LatAccLevel = 0;
    // This is a full parameter set, but the block carries only the members that fields() lists.
    // apply() therefore copies member by member and not the whole struct.
    VPFLParams_t params{};
    uint8_t ui8CountClass = 0;
    uint8_t ui8QualityClass = 0;
    int16_t i16LearnTemperature = 0;
    int32_t i32SinceLearn = 0;
    int16_t i16DrTimeStampTol = 0;
    int16_t i16GpsTimeStampTol = 0;
    int16_t i16BufferSize = 0;
    // Present in the block from version 19 on. With an older block it stays 0.0, and apply() skips
    // it so that this 0.0 does not replace the variance in use.
    double dAVScaleVariance = 0.0;
};

/// Writes every field into the buffer in the wire width of the block.
struct Writer {
    // Borrowed from the caller, as in Reader; neither codec frees it.
    RawMemBuffer* pBuffer;
    // Takes its argument by value for the two header bytes, which are written outside fields().
    // The lower-case methods share their signatures with Reader and Checker, so that one field
    // list can drive all three.
    void U8(uint8_t v) { pBuffer->PutUint8(v); }
    template <class T>
    void u8(T& v, const char* = nullptr) { pBuffer->PutUint8(static_cast<uint8_t>(v)); }
    template <class T>
    void u16(T& v, const char* = nullptr) { pBuffer->PutUint16(static_cast<uint16_t>(v)); }
    template <class T>
    void u32(T& v, const char* = nullptr) { pBuffer->PutUint32(static_cast<uint32_t>(v)); }
    template <class T>
    void i32(T& v, const char* = nullptr) { pBuffer->PutInt32(static_cast<int32_t>(v)); }
    void f64(double& v, const char* = nullptr) { pBuffer->PutDouble(v); }
    void positions(FLImage& image)
    {
        (void)image.drPosition.saveRuntime(pBuffer, image.ui8Version);
        (void)vpSaveGPSPosRecord(&image.gpsRecord, pBuffer, image.ui8Version);
    }
};

/// Reads every field from the buffer (swapped by the buffer's flag).
struct Reader {
    RawMemBuffer* pBuffer;
    // Holds the first failure of a position record. The plain getters do not touch it; a read past
    // the end is asked from the buffer itself in readImage().
    int iResult = 0;
    template <class T>
    void u8(T& v, const char* = nullptr) { v = static_cast<T>(pBuffer->GetUint8()); }
    // The cast back to the type of the field restores the sign. A signed -5 is written as 65531
    // and becomes -5 again when T is int16_t.
    template <class T>
    void u16(T& v, const char* = nullptr) { v = static_cast<T>(pBuffer->GetUint16()); }
    template <class T>
    void u32(T& v, const char* = nullptr) { v = static_cast<T>(pBuffer->GetUint32()); }
    template <class T>
    void i32(T& v, const char* = nullptr) { v = static_cast<T>(pBuffer->GetInt32()); }
    void f64(double& v, const char* = nullptr) { v = pBuffer->GetDouble(); }
    void positions(FLImage& image)
    {
        // Once a record has been refused the next one is not decoded, so the first error is kept.
        // The remaining fields are still read, but readImage() refuses the image afterwards.
        if (iResult >= 0) {
            iResult = image.drPosition.restoreRuntime(pBuffer, image.ui8Version);
        }
        if (iResult >= 0) {
            iResult = vpRestoreGPSPosRecord(&image.gpsRecord, pBuffer, image.ui8Version);
        }
    }
};

/// Checks every named parameter field against the test of its text form.
struct Checker {
    // Needed by vpFLCheckParamValue, which judges each value under its parameter name.
    FL* pFL;
    int iResult = 0;
    template <class T>
    void check(T& v, const char* pszName)
    {
        // A field without a name is a learned value or a state and has no parameter test, so it
        // passes unchecked. After the first failure the remaining fields are skipped, which keeps
        // the error of the first bad parameter.
        if (pszName != nullptr && iResult >= 0) {
            iResult = vpFLCheckParamValue(pFL, pszName, static_cast<double>(v));
        }
    }
    template <class T>
    void u8(T& v, const char* pszName = nullptr) { check(v, pszName); }
    template <class T>
    void u16(T& v, const char* pszName = nullptr) { check(v, pszName); }
    template <class T>
    void u32(T& v, const char* pszName = nullptr) { check(v, pszName); }
    template <class T>
    void i32(T& v, const char* pszName = nullptr) { check(v, pszName); }
    void f64(double& v, const char* pszName = nullptr) { check(v, pszName); }
    // The records were already judged by their own restore functions while Reader decoded them, so
    // there is nothing left to test here.
    void positions(FLImage&) {}
};

/// The block after its type and version bytes, in file order.
template <class Io>
void fields(Io& io, FLImage& m)
{
    // The order and width of the calls below are the file format. Without the position records and
    // the last field they give 17 doubles, 9 four-byte, 17 two-byte and 12 single-byte values: 136
    // + 36 + 34 + 12 = 218, plus the two header bytes 220, the size of versions 1 to 17. Moving,
    // adding or resizing a call makes existing blocks unreadable unless it depends on the version.
    VPFLParams_t& p = m.params;
    WheelImage& left = m.aWheels[VPSP_WHEELTYPE_LEFT];
    WheelImage& right = m.aWheels[VPSP_WHEELTYPE_RIGHT];
    WheelImage& centre = m.aWheels[VPSP_WHEELTYPE_CENTER];
    // The records come first and take 106 bytes in version 18 (326 - 220). The version goes along
    // with them because older blocks have no room for them.
    io.positions(m);
    io.f64(m.dWheelTrack);
    io.f64(left.dDpp);
    io.f64(left.dVariance);
    io.f64(right.dDpp);
    io.f64(right.dVariance);
    // The file order is left, right, centre, while the array is indexed by wheel type. Named
    // references keep the two orders apart.
    io.f64(centre.dDpp);
    io.f64(centre.dVariance);
    io.u32(m.i32AV0);
    io.f64(m.dAVFactor);
    io.u16(left.ui16Level);
    io.u16(left.ui16Count);
    io.u16(right.ui16Level);
    io.u16(right.ui16Count);
    io.u16(centre.ui16Level);
    io.u16(centre.ui16Count);
    io.u8(m.ui8DRInitialised);
    io.f64(m.dLatAccFactor, "VPFL_DWS_LATACC_FACTOR");
    io.u32(m.i32LatAccCount);
    io.u32(m.i32LatAccLevel);
    io.u8(p.ui8AVLearnFlag, "VPFL_AVLEARNFLAG");
    io.u8(p.ui8PLFeedback, "VPFL_PLFEEDBACK");
    io.u8(p.ui8CalcSampleRate, "VPFL_CALCSAMPLERATE");
    io.f64(p.dInsSampleRate, "VPFL_INS_SAMPLERATE");
    io.u16(p.i16TicksPerSample, "VPFL_TICKS_PERSAMPLE");
    io.f64(p.dAVScaleFactor, "VPFL_AVSCALEFACTOR");
    io.f64(p.dStdGps, "VPFL_STD_GPS");
    io.u16(p.i16MinSigGpsDist, "VPFL_MINSIG_GPSDIST");
    io.u16(p.i16MaxStraightAngVelDelta, "VPFL_MAXSTRAIGHT_ANGVELDELTA");
    io.u16(p.i16MaxDrGpsDistDelta, "VPFL_MAXDRGPS_DISTDELTA");
    io.u16(p.i16MinDrDistForHdg, "VPFL_MINDRDIST_FORHDG");
    io.u16(p.i16MinGpsDistForHdg, "VPFL_MINGPSDIST_FORHDG");
    io.u32(p.ui32FusionSeparationTol, "VPFL_FUSIONSEPARATIONTOL");
    io.u8(p.ui8DppLearnFlag, "VPFL_DPPLEARNFLAG");
    io.u8(p.ui8WheelTrackLearnFlag, "VPFL_WHEELTRACK_LEARNFLAG");
    // The sensor choices are 32-bit in the parameter set but a single byte in the block, so only
    // values from 0 to 255 survive a save and restore.
    io.u8(p.i32HeadingSensor, "VPFL_HEADING_SENSOR");
    io.u8(p.ui32DistanceSensor, "VPFL_DISTANCE_SENSOR");
    io.u16(p.i16GyroTempWeight, "VPFL_GYRO_TEMP_WEIGHT");
    io.u8(m.ui8CountClass);
    io.u8(m.ui8QualityClass);
    io.u16(m.i16LearnTemperature);
    io.u32(m.i32SinceLearn);
    io.u8(p.ui8DwsLatAccFactorFlag, "VPFL_DWS_LATACCFCTR_FLAG");
    io.u16(m.i16DrTimeStampTol, "VPFL_DRTIMESTAMPTOL");
    io.u16(m.i16GpsTimeStampTol, "VPFL_GPSTIMESTAMPTOL");
    io.u16(m.i16BufferSize, "VPBUFFERSIZE");
    io.u32(p.ui32DrCovHdgFactor, "VPFL_DRCOV_HDGFACTOR");
    io.u32(p.ui32DrCovDistFactor, "VPFL_DRCOV_DISTFACTOR");
    io.f64(p.dGpsStdDistMultInc, "VPFL_GPSSTD_DISTMULT_INC");
    io.f64(p.dGpsFusionHdgTol, "VPFL_GPSFUSION_HDGTOL");
    io.f64(p.dGpsFusionDistRatioTol, "VPFL_GPSFUSION_DISTRATIO_TOL");
    io.u32(p.ui32GpsFusionAngVelTol, "VPFL_GPSFUSION_ANGVEL_TOL");
    io.f64(p.dGpsSampleRate, "VPFL_GPS_SAMPLERATE");
    io.u8(p.ui8GpsSAErrorFlag, "VPFL_GPS_SAERROR_FLAG");
    io.f64(p.dGpsFusionKWeight, "VPFL_GPSFUSION_KWEIGHT");
    io.u32(p.i32GyroNoiseTol, "VPFL_GYRO_NOISE_TOL");
    // A new field can only go at the end and behind a version test like this one. Its 8 bytes are
    // the difference between 334 and 326, and the sizes in vpFLRuntimeSize have to follow.
    if (m.ui8Version >= kVersionScaleVariance) {
        io.f64(m.dAVScaleVariance);
    }
}

/// The fusion layer's current values as a block image.
FLImage capture(const FL& fl, uint8_t ui8Type)
{
    const KF& kf = fl.kf;
    FLImage m;
    m.ui8Type = ui8Type;
    m.drPosition = kf.drPosition;
    m.gpsRecord = kf.gpsPrevious;
    m.dWheelTrack = kf.dWheelTrack;
    for (int i = 0; i < 3; ++i) {
        // The signed learn counters change to unsigned for the wire; apply() casts them back.
        m.aWheels[i] = {kf.aWheels[i].dDpp, kf.aWheels[i].dDppVariance, static_cast<uint16_t>(kf.aWheels[i].i16LearnLevel),
                        static_cast<uint16_t>(kf.aWheels[i].i16LearnCount)};
    }
    m.i32AV0 = kf.av0.i32AV0;
    m.dAVFactor = kf.dAVFactor;
    // Asks the filter whether the position is really known instead of copying the flag, the same
    // test that apply() makes on the way in.
    m.ui8DRInitialised = vpKFDRKnown(&kf) ? 1 : 0;
    m.dLatAccFactor = kf.dDwsLatAccFactor;
    m.i32LatAccCount = kf.i32LatAccCount;
    m.i32LatAccLevel = kf.i32LatAccLevel;
    // Copies the parameter set as a whole, so the scale can be replaced below in the image without
    // touching the set in use.
    m.params = vpFLParams();
    m.ui8CountClass = kf.av0.ui8CountClass;
    m.ui8QualityClass = kf.av0.ui8QualityClass;
    m.i16LearnTemperature = kf.av0.i16LearnTemperature;
    m.i32SinceLearn = kf.av0.i32SinceLearn;
    m.i16DrTimeStampTol = fl.i16DrTimeStampTol;
    m.i16GpsTimeStampTol = fl.i16GpsTimeStampTol;
    m.i16BufferSize = fl.i16BufferSize;
    m.dAVScaleVariance = kf.avScale.dVariance;
    // While a scale learning runs, the scale it started from is the one worth keeping.
    if (!vpKFAVLearnSettled(kf.avScale.i32LearnState)) {
        // Scale and variance are replaced together, since a variance only describes the scale it
        // was learned with. Both overwrite what was filled in above, so this has to stay after
        // those assignments.
        m.params.dAVScaleFactor = kf.avScale.dPrevScale;
        m.dAVScaleVariance = kf.avScale.dPrevVariance;
    }
    return m;
}

/// The values that the four learn flags guard in a minimal block, noted before it is applied.
struct GuardedValues {
    // The flags are kept as they were before the block, because a minimal block must not switch
    // learning on or off.
    uint8_t ui8LatAccFlag;
    uint8_t ui8WheelTrackFlag;
    uint8_t ui8AVLearnFlag;
    uint8_t ui8DppLearnFlag;
    double dLatAccFactor;
    double dWheelTrack;
    int32_t i32AV0;
    WheelImage aWheels[3];
};

GuardedValues note(const FL& fl)
{
    // Has to run before apply(), which overwrites both the parameter set and the filter values
    // read here.
    const VPFLParams_t& p = vpFLParams();
    const KF& kf = fl.kf;
    GuardedValues g{p.ui8DwsLatAccFactorFlag, p.ui8WheelTrackLearnFlag, p.ui8AVLearnFlag, p.ui8DppLearnFlag,
                    kf.dDwsLatAccFactor, kf.dWheelTrack, kf.av0.i32AV0, {}};
    for (int i = 0; i < 3; ++i) {
        // Learn level and count are not noted: putBack() sets them to 0 for guarded wheels.
        g.aWheels[i] = {kf.aWheels[i].dDpp, kf.aWheels[i].dDppVariance, 0, 0};
    }
    return g;
}

void putBack(FL& fl, const GuardedValues& g)
{
    VPFLParams_t& p = vpFLParams();
    KF& kf = fl.kf;
    // All four flags go back whatever their value. The values below go back only where the earlier
    // flag is 0, meaning learning is off and the configured value rules. With the wheel track flag
    // at 1 and the pulse flag at 0, the wheel track of the block stays, while the distances per
    // pulse return to the configured ones.
    p.ui8DwsLatAccFactorFlag = g.ui8LatAccFlag;
    p.ui8WheelTrackLearnFlag = g.ui8WheelTrackFlag;
    p.ui8AVLearnFlag = g.ui8AVLearnFlag;
    p.ui8DppLearnFlag = g.ui8DppLearnFlag;
    if (g.ui8LatAccFlag == 0) {
        kf.dDwsLatAccFactor = g.dLatAccFactor;
    }
    if (g.ui8WheelTrackFlag == 0) {
        kf.dWheelTrack = g.dWheelTrack;
    }
    if (g.ui8AVLearnFlag == 0) {
        kf.av0.i32AV0 = g.i32AV0;
    }
    if (g.ui8DppLearnFlag == 0) {
        for (int i = 0; i < 3; ++i) {
            kf.aWheels[i].dDpp = g.aWheels[i].dDpp;
            kf.aWheels[i].dDppVariance = g.aWheels[i].dVariance;
            // The level and count from the block belong to the distance that was just discarded,
            // so they start again from 0.
            kf.aWheels[i].i16LearnLevel = 0;
            kf.aWheels[i].i16LearnCount = 0;
        }
    }
}

/// Applies a checked image: position records, learned values and parameters.
void apply(FL& fl, const FLImage& m)
{
    KF& kf = fl.kf;
    VPFLParams_t& p = vpFLParams();
    // Older blocks hold no position records. Copying the image's empty ones would wipe the
    // position the filter has now.
    if (m.ui8Version >= kVersionPositions) {
        kf.drPosition = m.drPosition;
        kf.gpsPrevious = m.gpsRecord;
    }
    kf.dWheelTrack = m.dWheelTrack;
    for (int i = 0; i < 3; ++i) {
        kf.aWheels[i].dDpp = m.aWheels[i].dDpp;
        kf.aWheels[i].dDppVariance = m.aWheels[i].dVariance;
        kf.aWheels[i].i16LearnLevel = static_cast<int16_t>(m.aWheels[i].ui16Level);
        kf.aWheels[i].i16LearnCount = static_cast<int16_t>(m.aWheels[i].ui16Count);
    }
    kf.av0.i32AV0 = m.i32AV0;
    // The flag stands for a known DR position and heading: a block that claims it without a
    // heading is taken as not initialised.
    kf.ui8DRInitialised = m.ui8DRInitialised != 0 ? 1 : 0;
    // vpKFDRKnown looks at the filter itself, so the position record and the raw flag have to be
    // in place before this call.
    kf.ui8DRInitialised = vpKFDRKnown(&kf) ? 1 : 0;
    kf.dDwsLatAccFactor = m.dLatAccFactor;
    kf.i32LatAccCount = m.i32LatAccCount;
    kf.i32LatAccLevel = m.i32LatAccLevel;
    // The parameter set keeps what the block does not carry.
    const VPFLParams_t& b = m.params;
    // Copied one by one: assigning the whole set would also overwrite the members that are missing
    // from the block with the zeros of the image. A parameter added to fields() needs its line
    // here too.
    p.ui8AVLearnFlag = b.ui8AVLearnFlag;
    p.ui8PLFeedback = b.ui8PLFeedback;
    p.ui8CalcSampleRate = b.ui8CalcSampleRate;
    p.dInsSampleRate = b.dInsSampleRate;
    p.i16TicksPerSample = b.i16TicksPerSample;
    p.dAVScaleFactor = b.dAVScaleFactor;
    p.dStdGps = b.dStdGps;
    p.i16MinSigGpsDist = b.i16MinSigGpsDist;
    p.i16MaxStraightAngVelDelta = b.i16MaxStraightAngVelDelta;
    p.i16MaxDrGpsDistDelta = b.i16MaxDrGpsDistDelta;
    p.i16MinDrDistForHdg = b.i16MinDrDistForHdg;
    p.i16MinGpsDistForHdg = b.i16MinGpsDistForHdg;
    p.ui32FusionSeparationTol = b.ui32FusionSeparationTol;
    p.ui8DppLearnFlag = b.ui8DppLearnFlag;
    p.ui8WheelTrackLearnFlag = b.ui8WheelTrackLearnFlag;
    p.i32HeadingSensor = b.i32HeadingSensor;
    p.ui32DistanceSensor = b.ui32DistanceSensor;
    p.i16GyroTempWeight = b.i16GyroTempWeight;
    p.ui8DwsLatAccFactorFlag = b.ui8DwsLatAccFactorFlag;
    p.ui32DrCovHdgFactor = b.ui32DrCovHdgFactor;
    p.ui32DrCovDistFactor = b.ui32DrCovDistFactor;
    p.dGpsStdDistMultInc = b.dGpsStdDistMultInc;
    p.dGpsFusionHdgTol = b.dGpsFusionHdgTol;
    p.dGpsFusionDistRatioTol = b.dGpsFusionDistRatioTol;
    p.ui32GpsFusionAngVelTol = b.ui32GpsFusionAngVelTol;
    p.dGpsSampleRate = b.dGpsSampleRate;
    p.ui8GpsSAErrorFlag = b.ui8GpsSAErrorFlag;
    p.dGpsFusionKWeight = b.dGpsFusionKWeight;
    p.i32GyroNoiseTol = b.i32GyroNoiseTol;
    kf.av0.ui8CountClass = m.ui8CountClass;
    kf.av0.ui8QualityClass = m.ui8QualityClass;
    kf.av0.i16LearnTemperature = m.i16LearnTemperature;
    kf.av0.i32SinceLearn = m.i32SinceLearn;
    fl.i16DrTimeStampTol = m.i16DrTimeStampTol;
    fl.i16GpsTimeStampTol = m.i16GpsTimeStampTol;
    // With version 18 or older the variance of the filter stays as it is.
    if (m.ui8Version >= kVersionScaleVariance) {
        kf.avScale.dVariance = m.dAVScaleVariance;
    }
}

void migrate(const FLImage& m)
{
    // Changes the parameter set in use and not the image, so it has to run after apply(), which
    // would otherwise put the old values back.
    VPFLParams_t& p = vpFLParams();
    if (m.ui8Version <= kVersionOldGpsDefaults) {
        p.ui32FusionSeparationTol = kOldFusionSeparationTol;
        p.dStdGps = kOldStdGps;
    }
    // Only the old default is replaced. A version 10 block with factor 15 ends at 400, one with
    // factor 20 keeps 20, and a version 16 block keeps even 15.
    if (m.ui8Version <= kVersionOldDistFactor && p.ui32DrCovDistFactor == kOldDistFactor) {
        p.ui32DrCovDistFactor = kNewDistFactor;
    }
}

/// Reads and checks a block; 0 with the image, or the refusal.
int readImage(FL* pFL, RawMemBuffer* pBuffer, uint16_t ui16Length, FLImage* pImage)
{
    utErrList_o* hErr = pFL->utilities.hErrList;
    // The two header bytes must be there before the version can tell how long the block should be.
    if (ui16Length < 2 || pBuffer->Remaining() < 2) {
        return VP_ERR_FAIL(hErr, VP_ERR_FILE, kTxtSize);
    }
    pImage->ui8Type = pBuffer->GetUint8();
    if (pImage->ui8Type > VPFL_RUNTIME_TYPE_FULL) {
        return VP_ERR_FAIL(hErr, VP_ERR_FILE, kTxtType);
    }
    pImage->ui8Version = pBuffer->GetUint8();
    const uint16_t ui16Size = vpFLRuntimeSize(pImage->ui8Version);
    if (ui16Size == 0) {
        return VP_ERR_FAIL(hErr, VP_ERR_FILE, kTxtVersion);
    }
    // The stated length must match the version exactly, and the buffer must still hold the rest.
    // The header is already consumed, so version 19 needs 334 - 2 = 332 more bytes. Further data
    // behind the block does no harm.
    if (ui16Length != ui16Size || pBuffer->Remaining() < static_cast<uint32_t>(ui16Size - 2)) {
        return VP_ERR_FAIL(hErr, VP_ERR_FILE, kTxtSize);
    }
    Reader reader{pBuffer};
    fields(reader, *pImage);
    // Tested before the position result, because a record cut short may fail its range test as
    // well and the size is then the real cause.
    if (pBuffer->ReadFailed()) {
        return VP_ERR_FAIL(hErr, VP_ERR_FILE, kTxtSize);
    }
    if (reader.iResult < 0) {
        return VP_ERR_FAIL(hErr, VP_ERR_FILE, kTxtPositionRange);
    }
    // A second pass over the same field list, now on the decoded image. Nothing has been applied
    // yet, so a bad parameter leaves the fusion layer unchanged.
    Checker checker{pFL};
    fields(checker, *pImage);
    // A refused parameter returns its own error code, unlike the format errors above, which all
    // return VP_ERR_FILE.
    return checker.iResult < 0 ? VP_ERR_TRACE(hErr, checker.iResult, nullptr) : 0;
}

}  // namespace

uint16_t vpFLRuntimeSize(uint8_t ui8Version)
{
    // Version 0 and versions newer than this code both give 0, which readImage() turns into a
    // refusal. Otherwise 17 gives 220, 18 gives 326 and 19 gives 334.
    if (ui8Version == 0 || ui8Version > VPFL_RUNTIME_VERSION) {
        return 0;
    }
    if (ui8Version >= kVersionScaleVariance) {
        return VPFL_RUNTIME_SIZE;
    }
    return ui8Version >= kVersionPositions ? VPFL_RUNTIME_SIZE_V18 : VPFL_RUNTIME_SIZE_V17;
}

int vpFLSaveRuntime(FL* pFL, uint8_t ui8RuntimeType, RawMemBuffer* pBuffer, uint16_t* pNumBytes)
{
    if (pFL == nullptr || pFL->GetSignature() != VP_SIG_FL) {
        return VP_ERR_FAIL(pFL != nullptr ? pFL->utilities.hErrList : nullptr, VP_ERR_SIG_FL, nullptr);
    }
    utErrList_o* hErr = pFL->utilities.hErrList;
    if (pNumBytes == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, kTxtNumBytes);
    }
    if (ui8RuntimeType > VPFL_RUNTIME_TYPE_FULL) {
        return VP_ERR_FAIL(hErr, VP_ERR_FL_RUNTIME, kTxtType);
    }
    if (pBuffer == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, "pBuffer");
    }
    // Held until the block is written, so that the values captured belong to one state and not to
    // two different steps.
    UtSemGuard lock(pFL->utilities.hSem, hErr);
    if (lock.failed()) {
        return lock.code();
    }
    *pNumBytes = 0;
    FLImage image = capture(*pFL, ui8RuntimeType);
    Writer writer{pBuffer};
    // Type and version stand outside fields() because a reader needs them first: the version
    // decides the length and which fields follow.
    writer.U8(image.ui8Type);
    writer.U8(image.ui8Version);
    fields(writer, image);
    *pNumBytes = static_cast<uint16_t>(pBuffer->GetWritePosition());
    return lock.release(0);
}

int vpFLRestoreRuntime(FL* pFL, RawMemBuffer* pBuffer, uint16_t ui16Length, uint8_t ui8Swap)
{
    if (pFL == nullptr || pFL->GetSignature() != VP_SIG_FL) {
        return VP_ERR_FAIL(pFL != nullptr ? pFL->utilities.hErrList : nullptr, VP_ERR_SIG_FL, nullptr);
    }
    utErrList_o* hErr = pFL->utilities.hErrList;
    if (pBuffer == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, "pBuffer");
    }
    UtSemGuard lock(pFL->utilities.hSem, hErr);
    if (lock.failed()) {
        return lock.code();
    }
    // Must be set before the first multi-byte read. The two header bytes read the same either way.
    pBuffer->SetSwap(ui8Swap);
    FLImage image;
    const int iRead = readImage(pFL, pBuffer, ui16Length, &image);
    if (iRead < 0) {
        return lock.release(iRead);
    }
    KF& kf = pFL->kf;
    // Taken for both runtime types but used only for a minimal block. It must stand before
    // apply().
    const GuardedValues guarded = note(*pFL);
    apply(*pFL, image);
    int16_t i16BufferSize = image.i16BufferSize;
    // The buffer size goes through the parameter setter instead of a plain assignment in apply().
    // A failure is only traced and the restore goes on, since the other values are already in
    // place.
    int iResult = pFL->SetpParam(VP_PARAM_BUFFERSIZE, &i16BufferSize);
    if (iResult < 0) {
        (void)VP_ERR_TRACE(hErr, iResult, nullptr);
    }
    // GPS-only mode ends only if the wheel sensors are calibrated. The opposite case, no
    // calibration, is handled after the processors are restored.
    if ((vpFLIsGPSOnly(pFL) != 0 || kf.ui8GpsOnly != 0) && kf.ui8DWSCalibrated != 0) {
        (void)vpFLSetGPSOnlyMode(pFL, 0, VPFL_MODE_REASON_FL);
    }
    // Runs after apply(), because it undoes part of it.
    if (image.ui8Type == VPFL_RUNTIME_TYPE_MINIMAL) {
        putBack(*pFL, guarded);
    }
    // Has to follow the apply, as it reads the restored scale. Previous and current values are
    // made equal, so a save during the next scale learning falls back to what was restored here.
    kf.avScale.dPrevScale = vpFLParams().dAVScaleFactor;
    kf.avScale.dPrevVariance = kf.avScale.dVariance;
    kf.avScale.i32LearnState = kRestoredLearnState;
    vpKFRestoreProcessors(&kf);
    if (kf.ui8DWSCalibrated == 0) {
        (void)vpFLSetGPSOnlyMode(pFL, 1, VPFL_MODE_REASON_FL);
    }
    // Minimal blocks are not migrated. The migration comes before the derived constants so that
    // these are computed with the parameters that remain in force.
    if (image.ui8Type == VPFL_RUNTIME_TYPE_FULL) {
        migrate(image);
    }
    return lock.release(vpKFSetDerivedConstants(&kf));
}
