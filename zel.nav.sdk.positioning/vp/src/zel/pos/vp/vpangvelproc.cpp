// The gyro processor's object, its cycle and links, the vehicle-information record and the
// sensor-mode switch.
#include "zel/pos/vp/vpangvelproc.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "zel/pos/vp/VPSystem.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/rawmembuffer.h"
#include "zel/pos/vp/vpangvel.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vpfl.h"
#include "zel/pos/vp/vpflcb.h"
#include "zel/pos/vp/vpfllearned.h"
#include "zel/pos/vp/vpflparams.h"
#include "zel/pos/vp/vpgps.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplonroad.h"
#include "zel/pos/vp/vpspeedp.h"
#include "zel/pos/vp/vptemp.h"

namespace ZEL {

namespace {

const char* const kLoggerName = "sdk.pos.vp.vpangvelproc";
constexpr uint32_t kLoggerLevel = 3;

const char* const kNameGPS = "Trimble GPS";
const char* const kNameAngVel = "QV AngVel";
const char* const kNameSpeedPulse = "QV SP";
const char* const kNameTemperature = "QV Temp";
constexpr uint8_t kObjectFL = 1;
constexpr uint8_t kObjectPL = 3;

// The precision in %17.32s stops printf after 32 characters, so an identity that fills its field
// without a terminator cannot make it read further than that; shorter ones are padded to 17.
const char* const kTxtChassis = "\nChassis-IDs: Load:%17.32s Current:%17.32s\n\n";
const char* const kTxtKICode = "\nKI-Code-IDs: Load:%u Current:%u\n\n";
const char* const kTxtOtherVehicle = "Reseting KF bc. loaded Data are from a different vehicle\n";
const char* const kTxtInitKF = "Initializing KF (AV) with AVS:%lf AVSVar:%lf\n";
const char* const kTxtModeSwitch = "\nPOS: SensorMode - Switch from %d to %d\n\n";
const char* const kTxtShortSysInfo = "SYSINFO block shorter than its payload";

constexpr double kDefaultAVScale = 12.0;
// A variance of 2.5e7 is a standard deviation of 5000 against a scale of 12, so the default pair
// claims practically no knowledge of the scale.
constexpr double kDefaultAVScaleVariance = 2.5e7;
constexpr uint16_t kWheelCentre = 0;

/// Processors by system; a process-wide map without a lock of its own.
std::map<const VPSystem*, CGyroProcessor*>& processorMap()
{
    // Built on the first call, so it exists for whichever processor registers first, whatever the
    // order of static initialisation.
    static std::map<const VPSystem*, CGyroProcessor*> map;
    return map;
}

CGyroProcessor* processorOf(const VPSystem* pSystem)
{
    // Uses find, not operator[], so asking for an unknown system leaves no null entry behind.
    const auto it = processorMap().find(pSystem);
    return it == processorMap().end() ? nullptr : it->second;
}

/// Looks an object up by name and keeps it when it has the required class.
template <class T>
int lookUp(VPSystem* pSystem, const char* pszName, T** ppLink)
{
    // The result reports only the search. An object found under the name but of another class
    // gives a null link with a non-negative result, so callers must test the link as well as the
    // result.
    VPObject* pObject = nullptr;
    const int iResult = vpSysGetObjectByName(pSystem, pszName, &pObject);
    *ppLink = iResult < 0 ? nullptr : dynamic_cast<T*>(pObject);
    return iResult;
}

template <class T>
int lookUpId(VPSystem* pSystem, uint8_t ui8Id, T** ppLink)
{
    VPObject* pObject = nullptr;
    const int iResult = vpSysGetObject(pSystem, ui8Id, &pObject);
    *ppLink = iResult < 0 ? nullptr : dynamic_cast<T*>(pObject);
    return iResult;
}

/// The SYSINFO fields in payload order after the version, the generation and the flag word.
template <class Io>
void visitSysInfo(VehicleSysInfo& info, bool bDataGeneration, Io&& io)
{
    // Version 1 payloads carry no generation number. Skipping it here keeps every later field
    // aligned when such a payload is read.
    if (bDataGeneration) {
        io.u32(info.ui32DataGeneration);
    }
    // The order of these calls is the stored format, shared by writer and reader. This array goes
    // out from index 4 down to 0, and aui32Values2 below also puts index 1 before 0; changing
    // either order would make existing payloads load into the wrong fields.
    for (int i = 4; i >= 0; --i) {
        io.u32(info.aui32Values5[i]);
    }
    for (uint32_t& value : info.aui32Values4) {
        io.u32(value);
    }
    for (uint32_t& value : info.aui32Counters) {
        io.u32(value);
    }
    io.u32(info.aui32Values2[1]);
    io.u32(info.aui32Values2[0]);
    io.u32(info.ui32KICode);
    io.bytes(info.szChassisId, sizeof(info.szChassisId));
    io.bytes(info.szText16, sizeof(info.szText16));
    for (auto& id : info.aszIds) {
        io.bytes(id, sizeof(id));
    }
    io.bytes(info.szDescription, sizeof(info.szDescription));
    io.bytes(info.szTextA, sizeof(info.szTextA));
    io.bytes(info.szTextB, sizeof(info.szTextB));
    io.bytes(info.szTextC, sizeof(info.szTextC));
}

struct SysInfoWriter {
    RawMemBuffer& buffer;
    // Takes a reference, though it only reads, so that visitSysInfo can drive writer and reader
    // through the same calls.
    void u32(uint32_t& value) { buffer.PutUint32(value); }
    void bytes(char* pText, uint32_t ui32Count) { buffer.PutBytes(pText, ui32Count); }
};

struct SysInfoReader {
    RawMemBuffer& buffer;
    void u32(uint32_t& value) { value = buffer.GetUint32(); }
    void bytes(char* pText, uint32_t ui32Count) { buffer.GetBytes(pText, ui32Count); }
};

}  // namespace

CGyroProcessor::CGyroProcessor() : logger(kLoggerName, kLoggerLevel)
{
    // reset() leaves the fields set below alone, so they get their start values here. With current
    // marked invalid, writeSysInfo stores nothing until vehicle information has been supplied.
    reset();
    ui8AV0OutputEnabled = 1;
    current.ui8Valid = 0;
    ui8IdentityMismatch = 0;
}

CGyroProcessor::~CGyroProcessor()
{
    // Removes every entry for this processor, since it may be registered for several systems. The
    // callbacks then find no processor for them and return without touching the dead object.
    // erase() hands back the next valid iterator, which keeps the loop going.
    for (auto it = processorMap().begin(); it != processorMap().end();) {
        it = it->second == this ? processorMap().erase(it) : std::next(it);
    }
}

// Clears the learning and evaluation state but not the vehicle records loaded and current, the
// mismatch flag or kfAVFilter. The callback for reading relies on this: it resets first and then
// compares the new record with current.
void CGyroProcessor::reset()
{
    window.clear();
    stats = AVWindowStats();
    candidate = AV0Candidate();
    best = AV0Candidate();
    ui8HaveReference = 0;
    i32Reference = 0;
    i32TempCorrection = 0;
    i32HoldOff = 0;
    gpsLearner = GpsAV0Learner();
    av0Out = AV0Output();
    av0Second = AV0Output();
    ui32Headings = 0;
    dPrevGpsHeading = -1.0;
    bPrevGpsHeadingValid = false;
    turnA = AVTurn();
    turnB = AVTurn();
    turnC = AVTurn();
    history.clear();
    wg.clear();
    wd.clear();
    ring = GyroConsistencyRing();
    i32C1 = i32C2 = 0;
    i32DistSinceStandstill = 0;
    i32ConsecutiveFixes = 0;
    i32GpsOnlyEvidence = 0;
    i32SpeedSum = 0;
    i32ExitDistance = 0;
    i32RequestValue = 0;
    ui8SegmentSeen = 0;
    ui8GpsOnRoad = 0;
    ui8DrOnRoad = 0;
    // A variance cannot be negative, so -1 marks the heading pairs as not yet set.
    dDrHeading = dDrHeadingVar = dGpsHeading = dGpsHeadingVar = -1.0;
    gpsCurrent = GPSPosition_t();
    gpsPrevious = GPSPosition_t();
    ui8HavePrevFix = 0;
    ui32SensorMode = GYRO_MODE_FUSION;
    ui8KFInitPending = 1;
    // A reset follows every build of the engine: its objects are bound again at the next cycle.
    pSeenSystem = nullptr;
}

void CGyroProcessor::registerSysInfo(VPSystem* pSys)
{
    // emplace does not replace an existing entry: the processor first registered for a system
    // keeps receiving its callbacks until it is destroyed.
    processorMap().emplace(pSys, this);
    vpSysSetSysInfoWriteCB(pSys, fnSysInfoCallBackWriteRun);
    vpSysSetSysInfoReadCB(pSys, fnSysInfoCallBackReadRun);
}

int CGyroProcessor::process(VPSystem* pSys)
{
    // Links are looked up only when the system differs from the last one seen. pSeenSystem is
    // stored before the search, so a failed binding is not retried each cycle, but only after a
    // reset or with another system.
    if (pSys != pSeenSystem) {
        pSeenSystem = pSys;
        pSystem = pSys;
        pPL = nullptr;
        pFL = nullptr;
        pGPS = nullptr;
        pAngVel = nullptr;
        pSpeedPulse = nullptr;
        pTemperature = nullptr;
        bool bFailed = pSys == nullptr || lookUpId(pSys, kObjectPL, &pPL) < 0;
        // The FL object is searched for only when the PL link exists. A missing PL object of the
        // right class is no failure by itself; pFL then stays null and initKFAV keeps waiting.
        if (!bFailed && pPL != nullptr) {
            bFailed = lookUpId(pSys, kObjectFL, &pFL) < 0;
        }
        bFailed = bFailed || lookUp(pSys, kNameGPS, &pGPS) < 0 || lookUp(pSys, kNameAngVel, &pAngVel) < 0 ||
                  lookUp(pSys, kNameSpeedPulse, &pSpeedPulse) < 0 || lookUp(pSys, kNameTemperature, &pTemperature) < 0;
        // Binding is all or nothing: one failed search clears every link, and the null pSystem
        // makes later cycles return early.
        if (bFailed) {
            pSystem = nullptr;
            pPL = nullptr;
            pFL = nullptr;
            pGPS = nullptr;
            pAngVel = nullptr;
            pSpeedPulse = nullptr;
            pTemperature = nullptr;
            return 0;
        }
    }
    if (pSystem == nullptr) {
        return 0;
    }
    if (!kfAVFilter.isInitialised()) {
        initKFAV();
    }
    processAV0();
    // The road evaluation reads the flData held by the PL object, so it is left out without that
    // link, while processAV0 runs either way.
    if (pPL != nullptr) {
        processOnOffRoad(pPL->flData);
        checkGPSRealign();
    }
    return 0;
}

int CGyroProcessor::writeSysInfo(uint16_t ui16BytesLeft, RawMemBuffer* pBuffer, uint16_t* pui16Length,
                                 uint16_t ui16FileVersion, uint32_t ui32Generation)
{
    if (pui16Length != nullptr) {
        *pui16Length = 0;
    }
    // The length was zeroed beforehand, so each refusal here reports an empty block with result 0.
    // Exactly SYSINFO_MIN_FREE bytes left is still too few.
    if (ui16BytesLeft <= SYSINFO_MIN_FREE || ui16FileVersion < SYSINFO_MIN_FILE_VERSION || current.ui8Valid == 0 ||
        pBuffer == nullptr) {
        return 0;
    }
    const uint32_t ui32Start = pBuffer->GetWritePosition();
    pBuffer->PutUint32(SYSINFO_PAYLOAD_VERSION);
    // Keeps the low 16 bits only: generation 0x12345 is stored as 0x2345. readSysInfo skips this
    // field and takes the data generation from the payload proper.
    pBuffer->PutUint16(static_cast<uint16_t>(ui32Generation & 0xFFFFu));
    pBuffer->PutUint32(current.ui32Flags);
    visitSysInfo(current, true, SysInfoWriter{*pBuffer});
    if (pui16Length != nullptr) {
        *pui16Length = static_cast<uint16_t>(pBuffer->GetWritePosition() - ui32Start);
    }
    // Lets process() run initKFAV again, provided kfAVFilter still reports itself uninitialised.
    ui8KFInitPending = 1;
    return 0;
}

int CGyroProcessor::readSysInfo(uint8_t ui8Swap, RawMemBuffer* pBuffer, uint16_t ui16Length, uint16_t ui16FileVersion)
{
    if (ui16FileVersion < SYSINFO_MIN_FILE_VERSION) {
        return 0;
    }
    if (pBuffer == nullptr) {
        return VP_ERR_FAIL(nullptr, VP_ERR_NULL_ARG, "pBuffer");
    }
    // Takes the smaller of the declared length and what the buffer holds: a length of 300 with 200
    // bytes remaining counts as 200. The version word must fit before it can decide the full size
    // needed.
    const uint32_t ui32Available = ui16Length < pBuffer->Remaining() ? ui16Length : pBuffer->Remaining();
    if (ui32Available < sizeof(uint32_t)) {
        return VP_ERR_FAIL(nullptr, VP_ERR_FILE, kTxtShortSysInfo);
    }
    // The caller's swap setting is put back on each path after this point; on a short payload the
    // read position goes back too.
    const uint8_t ui8OldSwap = pBuffer->GetSwap();
    pBuffer->SetSwap(ui8Swap);
    const uint32_t ui32Start = pBuffer->GetReadPosition();
    const uint32_t ui32Version = pBuffer->GetUint32();
    const bool bDataGeneration = ui32Version > 1;
    const uint32_t ui32Needed = bDataGeneration ? SYSINFO_PAYLOAD_SIZE : SYSINFO_PAYLOAD_SIZE_V1;
    if (ui32Available < ui32Needed) {
        pBuffer->SetReadPosition(ui32Start);
        pBuffer->SetSwap(ui8OldSwap);
        return VP_ERR_FAIL(nullptr, VP_ERR_FILE, kTxtShortSysInfo);
    }
    // Reading goes into a copy of loaded, so a version 1 payload keeps the earlier generation
    // number.
    VehicleSysInfo staged = loaded;
    (void)pBuffer->GetUint16();
    staged.ui32Flags = pBuffer->GetUint32();
    visitSysInfo(staged, bDataGeneration, SysInfoReader{*pBuffer});
    pBuffer->SetSwap(ui8OldSwap);
    loaded = staged;

    // The chassis identity decides when both records have one; the KI code is compared only
    // otherwise. If the records share neither, they count as the same vehicle and the mismatch
    // flag is cleared.
    if ((loaded.ui32Flags & SYSINFO_CHASSIS_ID) != 0 && (current.ui32Flags & SYSINFO_CHASSIS_ID) != 0) {
        if (std::strncmp(loaded.szChassisId, current.szChassisId, sizeof(loaded.szChassisId)) != 0) {
            ui8IdentityMismatch = 1;
            std::printf(kTxtChassis, loaded.szChassisId, current.szChassisId);
            return 0;
        }
    } else if ((loaded.ui32Flags & SYSINFO_KI_CODE) != 0 && (current.ui32Flags & SYSINFO_KI_CODE) != 0) {
        if (loaded.ui32KICode != current.ui32KICode) {
            ui8IdentityMismatch = 1;
            std::printf(kTxtKICode, loaded.ui32KICode, current.ui32KICode);
            return 0;
        }
    }
    ui8IdentityMismatch = 0;
    return 0;
}

void CGyroProcessor::initKFAV()
{
    // Without the FL link the pending flag stays set, so the attempt is repeated in a later cycle.
    if (pFL == nullptr || ui8KFInitPending == 0) {
        return;
    }
    ui8KFInitPending = 0;
    const double dDefaultScale = kDefaultAVScale;
    const double dDefaultVariance = kDefaultAVScaleVariance;
    // Data from another vehicle: scale and learn level go back to defaults. kfAVFilter stays
    // uninitialised here, and only the cleared pending flag keeps this from running every cycle.
    if (ui8IdentityMismatch != 0) {
        std::printf("%s", kTxtOtherVehicle);
        vpFLSetAVScale(pFL, &dDefaultScale, &dDefaultVariance);
        vpFLSetDPPLearnLevel(pFL, kWheelCentre, 0);
        return;
    }
    // Generations are compared only if both records carry one. Loaded 5 against current 7 counts
    // as older and brings the defaults; equal numbers do not.
    const bool bOlder = current.ui8Valid != 0 && (current.ui32Flags & SYSINFO_DATA_GENERATION) != 0 &&
                        (loaded.ui32Flags & SYSINFO_DATA_GENERATION) != 0 &&
                        loaded.ui32DataGeneration < current.ui32DataGeneration;
    const double dScale = vpFLParams().dAVScaleFactor;
    const double dVariance = pFL->kf.avScale.dVariance;
    // A scale or variance of practically zero means there is no usable learned value, so the
    // defaults are set. Only the other branch seeds kfAVFilter and marks it initialised.
    if (std::fabs(dScale) <= VP_DBL_EPSILON || std::fabs(dVariance) <= VP_DBL_EPSILON || bOlder) {
        vpFLSetAVScale(pFL, &dDefaultScale, &dDefaultVariance);
    } else {
        kfAVFilter.dValue = dScale;
        kfAVFilter.dVariance = dVariance;
        kfAVFilter.ui8Initialised = 1;
    }
    std::printf(kTxtInitKF, vpFLParams().dAVScaleFactor, pFL->kf.avScale.dVariance);
    if ((current.ui32Flags & SYSINFO_AVS_NORM) != 0) {
        pFL->kf.avScale.i16Normalisation = static_cast<int16_t>(current.aui32Values5[4]);
    }
}

// Handles just the two changes between fusion and GPS-only; any other pair, including a switch to
// the mode already active, does nothing. pFL must be bound.
void CGyroProcessor::switchSensorMode(uint32_t ui32Target)
{
    const uint32_t ui32Old = ui32SensorMode;
    if (ui32Old == GYRO_MODE_FUSION && ui32Target == GYRO_MODE_GPS_ONLY) {
        // If the filter refuses, ui32SensorMode keeps its old value, so a later call can try the
        // switch again.
        if (vpFLSetGPSOnlyMode(pFL, 1, GYRO_GPS_ONLY_REASON) < 0) {
            return;
        }
        KF& kf = pFL->kf;
        // Position, heading and their uncertainties are copied together, so the dead-reckoning
        // state never pairs a GPS value with its own old variance. The way back to fusion copies
        // nothing.
        kf.drPosition.position = kf.gpsCurrent.position;
        std::memcpy(kf.drPosition.adCovariance, kf.gpsCurrent.adCovariance, sizeof(kf.drPosition.adCovariance));
        kf.drPosition.dHeading = kf.gpsCurrent.dHeading;
        kf.drPosition.dHeadingVariance = kf.gpsCurrent.dHeadingVariance;
    } else if (ui32Old == GYRO_MODE_GPS_ONLY && ui32Target == GYRO_MODE_FUSION) {
        if (vpFLSetGPSOnlyMode(pFL, 0, GYRO_GPS_ONLY_REASON) < 0) {
            return;
        }
    } else {
        return;
    }
    std::printf(kTxtModeSwitch, static_cast<int>(ui32Old), static_cast<int>(ui32Target));
    ui32SensorMode = ui32Target;
}

int fnSysInfoCallBackWriteRun(VPSystem* pSys, uint8_t, uint16_t ui16BytesLeft, RawMemBuffer* pBuffer,
                              uint16_t* pui16Length, uint16_t ui16FileVersion, uint32_t ui32Generation)
{
    CGyroProcessor* pProcessor = processorOf(pSys);
    if (pProcessor == nullptr) {
        if (pui16Length != nullptr) {
            *pui16Length = 0;
        }
        return 0;
    }
    return pProcessor->writeSysInfo(ui16BytesLeft, pBuffer, pui16Length, ui16FileVersion, ui32Generation);
}

int fnSysInfoCallBackReadRun(VPSystem* pSys, uint8_t ui8Swap, RawMemBuffer* pBuffer, uint16_t ui16Length,
                             uint16_t ui16FileVersion)
{
    CGyroProcessor* pProcessor = processorOf(pSys);
    if (pProcessor == nullptr) {
        return 0;
    }
    // Runs before the payload is checked, so the learned state is dropped even if the read is then
    // refused. It also sets the pending flag, through which the next cycle can act on the new
    // record.
    pProcessor->reset();
    return pProcessor->readSysInfo(ui8Swap, pBuffer, ui16Length, ui16FileVersion);
}

}  // namespace ZEL
