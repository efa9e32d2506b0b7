// FL: the fusion-layer parameters, set from a value in memory or from a text, with their
// checks; every accepted value recomputes the filter's derived constants.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cmath>
#include <limits>

#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/sysutils/utsemguard.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vpfl.h"
#include "zel/pos/vp/vpflparams.h"
#include "zel/pos/vp/vpparamnames.h"
#include "zel/pos/vp/vpspeedp.h"

namespace {

// The storage type of the field behind a rule. It must match the field's real type, because store
// writes through an untyped pointer with the width given here.
enum class Kind : uint8_t { Bool, I16, I32, U32, U16, F64 };

/// What a parameter does beyond storing its value.
enum class Special : uint8_t {
    None,
    // The size is not stored directly; the buffers are grown first and the field follows.
    BufferSize,
    HeadingTolerance,  ///< 1/1000 degree in, radians stored
    // The two sensor choices are given as words in a text and as numbers in memory, and only
    // listed values pass.
    HeadingSensor,
    DistanceSensor,
    // Switching the flag off also sets the learn level of every wheel to 0.
    DppLearnFlag,
    Dpp,               ///< also the wheel's variance
    DppLearnLevel,
    NonNegative,       ///< a negative value in memory is refused with 0x900D
};

/// A range test; no test when dMin > dMax.
struct Check {
    // Both ends belong to the range. Rows that start at numeric_limits<double>::min() ask for a
    // value above zero, as that is the smallest positive normal double and not the most negative
    // one.
    double dMin;
    double dMax;
    // The error number raised when the test fails; 0 in rows without a test.
    uint32_t ui32Number;
    const char* pszText;
};

// The minimum of 1 above the maximum of 0 is what switches the test off in inRange.
constexpr Check kNone = {1.0, 0.0, 0, nullptr};

// One row drives both setters and the check function, so a new parameter normally needs just a row
// in the table. The tests for text and memory may differ: id 77 takes up to 5000 as text but only
// up to 500 from memory.
struct Rule {
    uint16_t ui16Id;
    Kind eKind;
    // A function rather than a fixed address, because some fields belong to the given layer or its
    // filter and so differ from layer to layer.
    void* (*target)(FL*);
    Check text;   ///< SetStringParam; for booleans the text of a word that is none
    Check value;  ///< SetpParam; for booleans the text of a byte above 1
    Special eSpecial;
    // Read only for Special::Dpp, where it picks the wheel whose variance follows the value; rows
    // without a wheel hold 0.
    int iWheel;   ///< speed-pulse wheel of the DPP parameters
};

// The layer is ignored: these parameters come from the common set and not from the layer in the
// argument, so a value set through one layer is not private to it.
VPFLParams_t& P(FL*)
{
    return vpFLParams();
}

const char* const kTxtBool = "Invalid boolean value";
const char* const kTxtBuffer = "Invalid logical message buffer size";

// clang-format off
const Rule kRules[] = {
    {36, Kind::I16, [](FL* f) -> void* { return &f->i16BufferSize; },
     {1, 32767, VP_ERR_VALUE, kTxtBuffer}, {1, 32767, VP_ERR_VALUE, kTxtBuffer}, Special::BufferSize, 0},
    {37, Kind::Bool, [](FL* f) -> void* { return &P(f).ui8AVLearnFlag; },
     {0, 0, VP_ERR_VALUE, kTxtBool}, {0, 0, VP_ERR_VALUE, kTxtBool}, Special::None, 0},
    {38, Kind::I32, [](FL* f) -> void* { return &f->kf.av0.i32AV0; }, kNone, kNone, Special::None, 0},
    {39, Kind::Bool, [](FL* f) -> void* { return &P(f).ui8PLFeedback; },
     {0, 0, VP_ERR_VALUE, kTxtBool}, {0, 0, VP_ERR_VALUE, "Invalid boolean value: VPFL_PLFEEDBACK"}, Special::None, 0},
    {43, Kind::Bool, [](FL* f) -> void* { return &P(f).ui8CalcSampleRate; },
     {0, 0, VP_ERR_VALUE, kTxtBool}, {0, 0, VP_ERR_VALUE, kTxtBool}, Special::None, 0},
    {44, Kind::F64, [](FL* f) -> void* { return &P(f).dInsSampleRate; },
     {std::numeric_limits<double>::min(), std::numeric_limits<double>::max(), VP_ERR_PARAM,
      "Invalid range for VPFL_INS_SAMPLERATE"},
     {std::numeric_limits<double>::min(), std::numeric_limits<double>::max(), VP_ERR_PARAM,
      "Invalid range for VPFL_INS_SAMPLERATE"}, Special::None, 0},
    {45, Kind::I16, [](FL* f) -> void* { return &P(f).i16TicksPerSample; },
     {1, 32767, VP_ERR_PARAM, "Invalid range for VPFL_TICKS_PERSAMPLE"},
     {1, 32767, VP_ERR_PARAM, "Invalid range for VPFL_TICKS_PERSAMPLE"}, Special::None, 0},
    {46, Kind::F64, [](FL* f) -> void* { return &P(f).dAVScaleFactor; }, kNone, kNone, Special::None, 0},
    {49, Kind::F64, [](FL* f) -> void* { return &P(f).dStdGps; }, kNone, kNone, Special::None, 0},
    {50, Kind::I16, [](FL* f) -> void* { return &P(f).i16MinSigGpsDist; }, kNone, kNone, Special::None, 0},
    {51, Kind::I16, [](FL* f) -> void* { return &P(f).i16MaxStraightAngVelDelta; }, kNone, kNone, Special::None, 0},
    {52, Kind::I16, [](FL* f) -> void* { return &P(f).i16MaxDrGpsDistDelta; }, kNone, kNone, Special::None, 0},
    {53, Kind::I16, [](FL* f) -> void* { return &P(f).i16MinDrDistForHdg; }, kNone, kNone, Special::None, 0},
    {54, Kind::I16, [](FL* f) -> void* { return &P(f).i16MinGpsDistForHdg; }, kNone, kNone, Special::None, 0},
    {57, Kind::U32, [](FL* f) -> void* { return &P(f).ui32FusionSeparationTol; }, kNone, kNone, Special::None, 0},
    {58, Kind::I16, [](FL* f) -> void* { return &f->i16DrTimeStampTol; }, kNone, kNone, Special::None, 0},
    {59, Kind::I16, [](FL* f) -> void* { return &f->i16GpsTimeStampTol; }, kNone, kNone, Special::None, 0},
    {61, Kind::Bool, [](FL* f) -> void* { return &P(f).ui8DppLearnFlag; },
     {0, 0, VP_ERR_VALUE, kTxtBool}, {0, 0, VP_ERR_VALUE, "Invalid boolean value: VPFL_DPPLEARNFLAG"},
     Special::DppLearnFlag, 0},
    {62, Kind::F64, [](FL* f) -> void* { return &f->kf.aWheels[VPSP_WHEELTYPE_CENTER].dDpp; }, kNone, kNone,
     Special::Dpp, VPSP_WHEELTYPE_CENTER},
    {66, Kind::I16, [](FL* f) -> void* { return &f->kf.aWheels[VPSP_WHEELTYPE_CENTER].i16LearnLevel; }, kNone,
     kNone, Special::DppLearnLevel, VPSP_WHEELTYPE_CENTER},
    {68, Kind::F64, [](FL* f) -> void* { return &f->kf.aWheels[VPSP_WHEELTYPE_LEFT].dDpp; }, kNone, kNone,
     Special::Dpp, VPSP_WHEELTYPE_LEFT},
    {69, Kind::I16, [](FL* f) -> void* { return &f->kf.aWheels[VPSP_WHEELTYPE_LEFT].i16LearnLevel; }, kNone,
     kNone, Special::DppLearnLevel, VPSP_WHEELTYPE_LEFT},
    {70, Kind::F64, [](FL* f) -> void* { return &f->kf.aWheels[VPSP_WHEELTYPE_RIGHT].dDpp; }, kNone, kNone,
     Special::Dpp, VPSP_WHEELTYPE_RIGHT},
    {71, Kind::I16, [](FL* f) -> void* { return &f->kf.aWheels[VPSP_WHEELTYPE_RIGHT].i16LearnLevel; }, kNone,
     kNone, Special::DppLearnLevel, VPSP_WHEELTYPE_RIGHT},
    {72, Kind::F64, [](FL* f) -> void* { return &f->kf.dWheelTrack; }, kNone, kNone, Special::None, 0},
    {73, Kind::Bool, [](FL* f) -> void* { return &P(f).ui8WheelTrackLearnFlag; },
     {0, 0, VP_ERR_VALUE, kTxtBool}, {0, 0, VP_ERR_VALUE, "Invalid boolean value: VPFL_WHEELTRACK_LEARNFLAG"},
     Special::None, 0},
    {74, Kind::I32, [](FL* f) -> void* { return &P(f).i32HeadingSensor; },
     {0, 0, VP_ERR_VALUE, "Invalid heading sensor type"}, {0, 0, VP_ERR_VALUE, "Invalid heading sensor type"},
     Special::HeadingSensor, 0},
    {75, Kind::U32, [](FL* f) -> void* { return &P(f).ui32DistanceSensor; },
     {0, 0, VP_ERR_VALUE, "Invalid distance sensor type"}, {0, 0, VP_ERR_VALUE, "Invalid distance sensor type"},
     Special::DistanceSensor, 0},
    {76, Kind::I16, [](FL* f) -> void* { return &P(f).i16GyroTempWeight; },
     {0, 5, VP_ERR_PARAM, "Invalid range for VPFL_GYRO_TEMP_WEIGHT"},
     {0, 5, VP_ERR_PARAM, "Invalid range for VPFL_GYRO_TEMP_WEIGHT"}, Special::None, 0},
    {77, Kind::U32, [](FL* f) -> void* { return &P(f).ui32DrCovHdgFactor; },
     {1, 5000, VP_ERR_PARAM, "Invalid range for VPFL_DRCOV_HDGFACTOR: should be [1,5000]"},
     {1, 500, VP_ERR_PARAM, "Invalid range for VPFL_DRCOV_HDGFACTOR: should be [1,500]"}, Special::None, 0},
    {78, Kind::U32, [](FL* f) -> void* { return &P(f).ui32DrCovDistFactor; },
     {1, 5000, VP_ERR_PARAM, "Invalid range for VPFL_DRCOV_DISTFACTOR: should be [1,5000]"},
     {1, 500, VP_ERR_PARAM, "Invalid range for VPFL_DRCOV_DISTFACTOR: should be [1,500]"}, Special::None, 0},
    {79, Kind::F64, [](FL* f) -> void* { return &P(f).dGpsStdDistMultInc; },
     {0, 1, VP_ERR_PARAM, "Invalid range for VPFL_GPSSTD_DISTMULT_INC: should be [0,1.0]"},
     {0, 1, VP_ERR_PARAM, "Invalid range for VPFL_GPSSTD_DISTMULT_INC: should be [0,1.0]"}, Special::None, 0},
    {80, Kind::F64, [](FL* f) -> void* { return &P(f).dGpsFusionHdgTol; },
     {0, VP_PI, VP_ERR_PARAM, "Invalid range for VPFL_GPSFUSION_HDGTOL : should be [0,PI]"},
     {0, VP_PI, VP_ERR_PARAM, "Invalid range for VPFL_GPSFUSION_HDGTOL"}, Special::HeadingTolerance, 0},
    {81, Kind::F64, [](FL* f) -> void* { return &P(f).dGpsFusionDistRatioTol; },
     {0, 1, VP_ERR_PARAM, "Invalid range for VPFL_GPSFUSION_DISTRATIO_TOL: should be [0,1.0]"},
     {0, 1, VP_ERR_PARAM, "Invalid range for VPFL_GPSFUSION_DISTRATIO_TOL: should be [0,1.0]"}, Special::None, 0},
    {82, Kind::F64, [](FL* f) -> void* { return &P(f).dGpsSampleRate; },
     {0, 10, VP_ERR_PARAM, "Invalid range for VPFL_GPS_SAMPLERATE: should be [0,10.0]"},
     {0, 10, VP_ERR_PARAM, "Invalid range for VPFL_GPS_SAMPLERATE: should be [0,10.0]"}, Special::None, 0},
    {83, Kind::Bool, [](FL* f) -> void* { return &P(f).ui8GpsSAErrorFlag; },
     {0, 0, VP_ERR_VALUE, "Invalid boolean value: VPFL_GPS_SAERROR_FLAG"},
     {0, 0, VP_ERR_VALUE, "Invalid boolean value for VPFL_GPS_SAERROR_FLAG"}, Special::None, 0},
    {84, Kind::Bool, [](FL* f) -> void* { return &P(f).ui8DwsLatAccFactorFlag; },
     {0, 0, VP_ERR_VALUE, "Invalid boolean value : VPFL_DWS_LATACCFCTR_FLAG"},
     {0, 0, VP_ERR_VALUE, "Invalid boolean value: VPFL_DWS_LATACCFCTR_FLAG"}, Special::None, 0},
    {85, Kind::F64, [](FL* f) -> void* { return &f->kf.dDwsLatAccFactor; },
     {0, 1, VP_ERR_PARAM, "Invalid range for VPFL_DWS_LATACC_FACTOR: should be [0,1.0]"},
     {0, 1, VP_ERR_PARAM, "Invalid range for VPFL_DWS_LATACC_FACTOR: should be [0,1.0]"}, Special::None, 0},
    {86, Kind::U16, [](FL* f) -> void* { return &P(f).ui16GpsOutageDrMaxDistance; },
     {0, 50000, VP_ERR_PARAM, "Invalid range for VPFL_GPSOUTAGE_DRMAXDISTANCE"},
     {0, 32767, VP_ERR_VALUE, "Invalid range for VPFL_GPSOUTAGE_DRMAXDISTANCE"}, Special::NonNegative, 0},
    {87, Kind::U16, [](FL* f) -> void* { return &P(f).ui16GpsOutageDrMaxTime; },
     {0, 50000, VP_ERR_PARAM, "Invalid range for VPFL_GPSOUTAGE_DRMAXTIME"},
     {0, 32767, VP_ERR_VALUE, "Invalid range for VPFL_GPSOUTAGE_DRMAXTIME"}, Special::NonNegative, 0},
    {89, Kind::U32, [](FL* f) -> void* { return &P(f).ui32GpsFusionAngVelTol; },
     {0, 9000, VP_ERR_PARAM, "Invalid range for VPFL_GPSFUSION_ANGVEL_TOL : should be [0,9000]"},
     {0, 9000, VP_ERR_PARAM, "Invalid range for VPFL_GPSFUSION_ANGVEL_TOL : should be [0,9000]"}, Special::None, 0},
    {90, Kind::F64, [](FL* f) -> void* { return &P(f).dGpsFusionKWeight; },
     {0, 1, VP_ERR_PARAM, "Invalid range for VPFL_GPSFUSION_KWEIGHT: should be [0,1.0]"},
     {0, 1, VP_ERR_PARAM, "Invalid range for VPFL_GPSFUSION_KWEIGHT: should be [0,1.0]"}, Special::None, 0},
    {91, Kind::I32, [](FL* f) -> void* { return &P(f).i32GyroNoiseTol; },
     {0, 4095, VP_ERR_PARAM, "Invalid range for VPFL_GYRO_NOISE_TOL : should be [0,4095]"},
     {0, 4095, VP_ERR_PARAM, "Invalid range for VPFL_GYRO_NOISE_TOL : should be [0,4095]"}, Special::None, 0},
};
// clang-format on

const Rule* findRule(uint16_t ui16Id)
{
    // Ids without a row, such as 60, give null, which both setters turn into VP_ERR_PARAM.
    for (const Rule& rule : kRules) {
        if (rule.ui16Id == ui16Id) {
            return &rule;
        }
    }
    return nullptr;
}

struct BoolWord {
    const char* pszText;
    uint8_t ui8Value;
};

// Only these six spellings count. Texts such as "1", "yes" or "tRUE" are refused instead of being
// read as false.
constexpr BoolWord kBoolWords[] = {{"TRUE", 1}, {"True", 1}, {"true", 1}, {"FALSE", 0}, {"False", 0}, {"false", 0}};

struct SensorWord {
    const char* pszText;
    uint32_t ui32Value;
};

// The numbers are what is stored. The two lists differ: 1 is not a heading sensor and 0 is not a
// distance sensor, so each needs its own lookup.
constexpr SensorWord kHeadingSensors[] = {{"VPFL_ANGULAR_VELOCITY", 0}, {"VPFL_DIFFERENTIAL_SPEED_PULSE", 2}};
constexpr SensorWord kDistanceSensors[] = {{"VPFL_CENTER_SPEED_PULSE", 1}, {"VPFL_DIFFERENTIAL_SPEED_PULSE", 2}};

template <size_t N>
bool lookupWord(const SensorWord (&words)[N], const char* pszText, double& dValue)
{
    // The match is exact and case-sensitive. Without a match dValue keeps what the caller put in,
    // so the result must be tested before it is used.
    for (const SensorWord& w : words) {
        if (std::strcmp(w.pszText, pszText) == 0) {
            dValue = w.ui32Value;
            return true;
        }
    }
    return false;
}

template <size_t N>
bool knownValue(const SensorWord (&words)[N], double dValue)
{
    // The counterpart for values that arrive as numbers; a number between two entries, such as
    // 1.5, matches none.
    for (const SensorWord& w : words) {
        if (w.ui32Value == dValue) {
            return true;
        }
    }
    return false;
}

bool inRange(const Check& check, double d)
{
    // With a real range NaN is refused, because both comparisons are false for it. Without a range
    // any value passes, NaN included.
    return check.dMin > check.dMax || (d >= check.dMin && d <= check.dMax);
}

/// A decimal integer text: optional sign and digits, 0 without a number, clamped to int64.
double readInteger(const char* pszText)
{
    errno = 0;
    // Reading stops at the first character that is not part of the number, so "12abc" gives 12 and
    // "3.7" gives 3. The range test in apply is what turns an unwanted 0 away, in rows that have
    // one.
    const long long v = std::strtoll(pszText, nullptr, 10);
    return static_cast<double>(v);
}

double readReal(const char* pszText)
{
    // As with integers, text after the number is ignored and a text without a number gives 0. The
    // decimal separator that strtod expects follows the C locale of the process.
    const double d = std::strtod(pszText, nullptr);
    return d;
}

// Writes an already checked value in the width of the rule's kind. Integer kinds pass through
// int64_t, which drops the fraction and lets a negative double reach an unsigned field by a
// defined conversion; a direct cast from double would be undefined there.
void store(FL* pFL, const Rule& rule, double d)
{
    void* p = rule.target(pFL);
    switch (rule.eKind) {
    case Kind::Bool:
        *static_cast<uint8_t*>(p) = d != 0.0 ? 1 : 0;
        break;
    case Kind::I16:
        *static_cast<int16_t*>(p) = static_cast<int16_t>(static_cast<int64_t>(d));
        break;
    case Kind::U16:
        *static_cast<uint16_t*>(p) = static_cast<uint16_t>(static_cast<int64_t>(d));
        break;
    case Kind::I32:
        *static_cast<int32_t*>(p) = static_cast<int32_t>(static_cast<int64_t>(d));
        break;
    case Kind::U32:
        *static_cast<uint32_t*>(p) = static_cast<uint32_t>(static_cast<int64_t>(d));
        break;
    case Kind::F64:
        *static_cast<double*>(p) = d;
        break;
    }
}

/// A larger ring and delta buffer; a smaller or equal size changes nothing.
int growBuffers(FL* pFL, int16_t i16Size)
{
    // The recorded size stays as well, since it has to go on describing the larger buffers that
    // are kept. The result 0 lets apply carry on as for an accepted value.
    if (i16Size <= pFL->i16BufferSize) {
        return 0;
    }
    void* pRing = nullptr;
    void* pDeltas = nullptr;
    const uint32_t n = static_cast<uint32_t>(i16Size);
    // Both new buffers are obtained before an old one is freed, so a failed allocation leaves the
    // layer working with its old buffers and old size.
    int rc = utMemAlloc(pFL->utilities.hMem, n, sizeof(FLLogicalMsg_t), &pRing);
    if (rc >= 0) {
        rc = utMemAlloc(pFL->utilities.hMem, n, sizeof(DRDeltaInfo), &pDeltas);
    }
    if (rc < 0) {
        // Only the ring can be held at this point: either its own allocation failed, or the delta
        // buffer's did after it.
        if (pRing != nullptr) {
            utMemFree(pFL->utilities.hMem, pRing);
        }
        return VP_ERR_TRACE(pFL->utilities.hErrList, rc, nullptr);
    }
    // The old contents are not copied, so growing drops the entries gathered so far. The callers
    // hold the layer's lock while the pointers change.
    if (pFL->pRing != nullptr) {
        utMemFree(pFL->utilities.hMem, pFL->pRing);
    }
    if (pFL->pDeltaInfo != nullptr) {
        utMemFree(pFL->utilities.hMem, pFL->pDeltaInfo);
    }
    pFL->pRing = static_cast<FLLogicalMsg_t*>(pRing);
    pFL->pDeltaInfo = static_cast<DRDeltaInfo*>(pDeltas);
    // The ring entries are cleared one by one, while the delta buffer is marked empty by the count
    // of 0 below.
    for (uint32_t i = 0; i < n; ++i) {
        pFL->pRing[i] = FLLogicalMsg_t{};
    }
    pFL->i16BufferSize = i16Size;
    pFL->i32NumDeltas = 0;
    // The filter is given the delta buffer separately, so it must be told of the new address and
    // length; otherwise it would go on with the freed one.
    return vpKFSetDeltaBuffer(&pFL->kf, pFL->pDeltaInfo, n);
}

/// Checks and stores a value already read; `check` is the test of its source.
int apply(FL* pFL, const Rule& rule, double d, const Check& check)
{
    utErrList_o* hErr = pFL->utilities.hErrList;
    // The conversion comes before the range test because the range is in radians. An input of
    // 30000 becomes about 0.524 and passes [0, PI]; 181000 becomes about 3.159 and is refused.
    if (rule.eSpecial == Special::HeadingTolerance) {
        d *= VP_HEADING_TO_RAD;
    }
    // Sensor choices are tested against their word lists. Their rows carry the range 0 to 0 only
    // to hold the error number and text.
    if (rule.eSpecial == Special::HeadingSensor && !knownValue(kHeadingSensors, d)) {
        return VP_ERR_FAIL(hErr, check.ui32Number, check.pszText);
    }
    if (rule.eSpecial == Special::DistanceSensor && !knownValue(kDistanceSensors, d)) {
        return VP_ERR_FAIL(hErr, check.ui32Number, check.pszText);
    }
    // Booleans and sensor choices must skip the range test, since the 0 to 0 in their rows would
    // refuse a value of 1 or 2. Booleans are checked by the two setters before they get here.
    if (rule.eKind != Kind::Bool && rule.eSpecial != Special::HeadingSensor &&
        rule.eSpecial != Special::DistanceSensor && !inRange(check, d)) {
        return VP_ERR_FAIL(hErr, check.ui32Number, check.pszText);
    }
    switch (rule.eSpecial) {
    case Special::BufferSize: {
        // The range of 1 to 32767 has been tested by now, so the cast keeps the value. This case
        // does not call store: growBuffers writes the size itself, once both allocations have
        // succeeded.
        const int rc = growBuffers(pFL, static_cast<int16_t>(d));
        if (rc < 0) {
            return rc;
        }
        break;
    }
    case Special::DppLearnFlag:
        store(pFL, rule, d);
        // Switching the flag on leaves the levels alone, so wheels that were set to 0 do not get
        // their old level back.
        if (d == 0.0) {
            for (VPSpeedFilterState_t& wheel : pFL->kf.aWheels) {
                wheel.i16LearnLevel = 0;
            }
        }
        break;
    case Special::Dpp:
        store(pFL, rule, d);
        // A DPP set as a parameter gets a standard deviation of 5 percent: 40 gives 2 and so a
        // variance of 4. vpFLSetDPPLearnLevel uses 2 percent in its place.
        pFL->kf.aWheels[rule.iWheel].dDppVariance = (0.05 * d) * (0.05 * d);
        break;
    default:
        store(pFL, rule, d);
        break;
    }
    // The recomputation comes after the store, so an error from it is returned although the new
    // value is already in place.
    return vpKFSetDerivedConstants(&pFL->kf);
}

/// The value behind a SetpParam pointer as a double.
double readValue(const Rule& rule, const void* pValue)
{
    // The caller passes this one as an int32_t in thousandths of a degree although the field is a
    // double, so it has to be caught before the switch; the F64 case would read eight bytes where
    // four were given.
    if (rule.eSpecial == Special::HeadingTolerance) {
        return *static_cast<const int32_t*>(pValue);
    }
    switch (rule.eKind) {
    case Kind::Bool:
        return *static_cast<const uint8_t*>(pValue);
    case Kind::I16:
    // Unsigned 16-bit parameters are read as signed, so 50000 in memory arrives as -15536 and is
    // refused by the NonNegative test, while the same number as text is accepted.
    case Kind::U16:
        return *static_cast<const int16_t*>(pValue);
    case Kind::I32:
        return *static_cast<const int32_t*>(pValue);
    case Kind::U32:
        // Id 57 is read as signed. All bits set gives -1 here, and store turns that back into
        // 4294967295, so the field ends up with the caller's bits.
        return rule.eSpecial == Special::None && rule.ui16Id == 57 ? *static_cast<const int32_t*>(pValue)
                                                                   : *static_cast<const uint32_t*>(pValue);
    case Kind::F64:
        return *static_cast<const double*>(pValue);
    }
    return 0.0;
}

}  // namespace

// The pointer carries no type, so the caller must point at exactly what readValue expects for the
// id: a byte for booleans, 16 or 32 bits for the integer kinds, a double for F64 and an int32_t
// for the heading tolerance.
int FL::SetpParam(uint16_t ui16ParamId, void* pValue)
{
    if (ui16Signature != VP_SIG_FL) {
        return VP_ERR_FAIL(utilities.hErrList, VP_ERR_SIG_FL, nullptr);
    }
    if (pValue == nullptr) {
        return VP_ERR_FAIL(utilities.hErrList, VP_ERR_NULL_ARG, "pValue");
    }
    // From here on every exit goes through release, and the value is read, checked and stored
    // under one lock.
    UtSemGuard lock(utilities.hSem, utilities.hErrList);
    if (lock.failed()) {
        return lock.code();
    }
    const Rule* pRule = findRule(ui16ParamId);
    if (pRule == nullptr) {
        return lock.release(VP_ERR_FAIL(utilities.hErrList, VP_ERR_PARAM, nullptr));
    }
    const double d = readValue(*pRule, pValue);
    // Booleans skip the range test in apply, so a byte such as 2 has to be refused here.
    if (pRule->eKind == Kind::Bool && d > 1.0) {
        return lock.release(VP_ERR_FAIL(utilities.hErrList, pRule->value.ui32Number, pRule->value.pszText));
    }
    if (pRule->eSpecial == Special::NonNegative && d < 0.0) {
        return lock.release(VP_ERR_FAIL(utilities.hErrList, VP_ERR_VALUE, pRule->value.pszText));
    }
    Check check = pRule->value;
    // The range test is switched off because nothing is left for it to do: negatives were refused
    // above, and a value read as int16_t cannot exceed the limit of 32767.
    if (pRule->eSpecial == Special::NonNegative) {
        check = kNone;
    }
    return lock.release(apply(this, *pRule, d, check));
}

int FL::SetStringParam(const char* pszName, const char* pszValue)
{
    if (ui16Signature != VP_SIG_FL) {
        return VP_ERR_FAIL(utilities.hErrList, VP_ERR_SIG_FL, nullptr);
    }
    if (pszName == nullptr) {
        return VP_ERR_FAIL(utilities.hErrList, VP_ERR_NULL_ARG, "ParamName NULL");
    }
    if (pszValue == nullptr) {
        return VP_ERR_FAIL(utilities.hErrList, VP_ERR_NULL_ARG, "ParamValue NULL");
    }
    UtSemGuard lock(utilities.hSem, utilities.hErrList);
    if (lock.failed()) {
        return lock.code();
    }
    const int iId = vpGetParamIdFromName(pszName);
    // An unknown name gives a negative id, which must not reach the cast: -1 would turn into
    // 65535. An id that is known but has no rule ends in the same error.
    const Rule* pRule = iId < 0 ? nullptr : findRule(static_cast<uint16_t>(iId));
    if (pRule == nullptr) {
        return lock.release(VP_ERR_FAIL(utilities.hErrList, VP_ERR_PARAM, nullptr));
    }
    double d = 0.0;
    if (pRule->eKind == Kind::Bool) {
        bool bFound = false;
        for (const BoolWord& w : kBoolWords) {
            if (std::strcmp(w.pszText, pszValue) == 0) {
                d = w.ui8Value;
                bFound = true;
            }
        }
        // Without this test an unknown word would be stored as false, since d starts at 0.
        if (!bFound) {
            return lock.release(VP_ERR_FAIL(utilities.hErrList, pRule->text.ui32Number, pRule->text.pszText));
        }
    } else if (pRule->eSpecial == Special::HeadingSensor || pRule->eSpecial == Special::DistanceSensor) {
        // Only the names are accepted in a text; "2" is refused even though 2 is a valid value in
        // memory.
        const bool bFound = pRule->eSpecial == Special::HeadingSensor ? lookupWord(kHeadingSensors, pszValue, d)
                                                                      : lookupWord(kDistanceSensors, pszValue, d);
        if (!bFound) {
            return lock.release(VP_ERR_FAIL(utilities.hErrList, pRule->text.ui32Number, pRule->text.pszText));
        }
    } else if (pRule->eKind == Kind::F64) {
        d = readReal(pszValue);
    } else {
        d = readInteger(pszValue);
        // A size that is too large is cut to the 16-bit limit instead of being refused: "70000"
        // becomes 32767 and grows the buffers to that. "0" and negative sizes still fail the range
        // test of 1 to 32767.
        if (pRule->eSpecial == Special::BufferSize) {
            d = std::min(std::max(d, -32768.0), 32767.0);
        }
    }
    // A heading tolerance is still in thousandths of a degree here, as apply does the conversion
    // for both setters.
    return lock.release(apply(this, *pRule, d, pRule->text));
}

int vpFLCheckParamValue(FL* pFL, const char* pszName, double dValue)
{
    // Nothing is stored and no lock is taken. The layer serves only to find the error list, so a
    // null layer is accepted.
    utErrList_o* hErr = pFL != nullptr ? pFL->utilities.hErrList : nullptr;
    const int iId = pszName != nullptr ? vpGetParamIdFromName(pszName) : -1;
    const Rule* pRule = iId < 0 ? nullptr : findRule(static_cast<uint16_t>(iId));
    // NaN is turned away first, because a parameter without a range would let it through.
    if (pRule == nullptr || std::isnan(dValue)) {
        return VP_ERR_FAIL(hErr, VP_ERR_PARAM, pszName);
    }
    // The wider text range applies, so 5000 passes for id 77 although SetpParam refuses it. The
    // heading tolerance is compared directly in radians: 0.5 passes, while 30000, which
    // SetStringParam takes, is refused.
    const Check& check = pRule->text;
    bool bAccepted = true;
    if (pRule->eKind == Kind::Bool) {
        // Booleans have no word to look up here, so only exactly 0 and 1 pass.
        bAccepted = dValue == 0.0 || dValue == 1.0;
    } else if (pRule->eSpecial == Special::HeadingSensor) {
        bAccepted = knownValue(kHeadingSensors, dValue);
    } else if (pRule->eSpecial == Special::DistanceSensor) {
        bAccepted = knownValue(kDistanceSensors, dValue);
    } else {
        bAccepted = inRange(check, dValue);
    }
    if (!bAccepted) {
        return VP_ERR_FAIL(hErr, check.ui32Number != 0 ? check.ui32Number : VP_ERR_PARAM,
                           check.pszText != nullptr ? check.pszText : pszName);
    }
    return 0;
}
