// Building a system's objects: the sensor kinds, the callback table, the always-present objects,
// the teardown of a failed build, and the build from the system file.
#include "zel/pos/vp/vpsysbuild.h"

#include <cstring>
#include <new>

#include "utconfig.h"
#include "utio.h"
#include "utlist.h"
#include "zel/pos/vp/VPSystem.h"
#include "zel/pos/vp/camerasensor.h"
#include "zel/pos/vp/sysutils/utsemguard.h"
#include "zel/pos/vp/vpaccelerometer.h"
#include "zel/pos/vp/vpangvel.h"
#include "zel/pos/vp/vpdiffspeedp.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vpexternalgyro.h"
#include "zel/pos/vp/vpgps.h"
#include "zel/pos/vp/vppressure.h"
#include "zel/pos/vp/vprev.h"
#include "zel/pos/vp/vpsas.h"
#include "zel/pos/vp/vpspeedp.h"
#include "zel/pos/vp/vptemp.h"
#include "zel/pos/vp/vptexts.h"

namespace {

const char* const kTxtNoSections = "No sections in System File";
const char* const kTxtNoObjectList = "DIL Object list not present";
const char* const kTxtCallbacksFailed = "SetFLCallbacks in PL FAILED";
const char* const kTxtCreateFailed = "VPSensorObject Create failed";
const char* const kTxtSystemOpenFailed = "utIOOpen failed for hSystemFile";
const char* const kTxtCloseAfterError = "utIOClose failed after another error";

template <typename T>
ISensorObject* make(VPDIL* pParent)
{
    return new (std::nothrow) T(pParent);
}

// Wheel type 0: the object's name sets the wheel at creation.
ISensorObject* makeDiffSpeedPulse(VPDIL* pParent)
{
    return new (std::nothrow) VPDiffSpeedPulse(pParent, VP_DWS_WHEEL_UNKNOWN);
}

using MakeFn = ISensorObject* (*)(VPDIL*);

// One row of the table behind the three lookups: the key serves the system file, the ObjectID
// serves vpSysNewSensorObjectById, and make constructs the object without creating or registering
// it.
struct SensorKind {
    const char* pszKey;  ///< key of the "VP System" section, or null when the file cannot select it
    uint8_t ui8ObjectID;
    MakeFn make;
};

// Rows without a key are still reached by ObjectID. The lookups stop at the first match, so keys
// and ids have to stay unique.
const SensorKind kSensorKinds[] = {
    {"GPS", VP_OBJID_GPS, make<VPGPS>},
    {"Reverse", VP_OBJID_REVERSE, make<VPReverse>},
    {"SpeedPulse", VP_OBJID_SPEEDPULSE, make<VPSpeedPulse>},
    {"DiffSpeedPulse", VP_OBJID_DIFFSPEEDPULSE, makeDiffSpeedPulse},
    {"AngularVelocity", VP_OBJID_ANGVEL, make<VPAngVel>},
    {"Temperature", VP_OBJID_TEMPERATURE, make<VPTemperature>},
    {nullptr, VP_OBJID_STEERANGLE, make<VPSteerAngleSensor>},
    {nullptr, VP_OBJID_EXTERNALGYRO, make<VPExternalGyro>},
    {nullptr, VP_OBJID_PRESSURE, make<VPPressureSensor>},
    {nullptr, VP_OBJID_ACCELEROMETER, make<VPAccelerometerSensor>},
    {nullptr, VP_OBJID_CAMERA, make<zel::pos::vp::CameraSensor>},
};

struct DefaultObject {
    const char* pszName;
    MakeFn make;
};

// The array order is the order of adding. VP_SYS_DEFAULT_OBJECT_NAMES spells out the nine entries
// by index, so a tenth needs the count and that list changed as well.
const DefaultObject kDefaultObjects[VP_SYS_DEFAULT_OBJECT_COUNT] = {
    {"DWS_LF", makeDiffSpeedPulse},
    {"DWS_RF", makeDiffSpeedPulse},
    {"DWS_LR", makeDiffSpeedPulse},
    {"DWS_RR", makeDiffSpeedPulse},
    {"SAS", make<VPSteerAngleSensor>},
    {"EXTERNAL_GYRO", make<VPExternalGyro>},
    {"PRESSURE_SENSOR", make<VPPressureSensor>},
    {"CAMERA_SENSOR", make<zel::pos::vp::CameraSensor>},
    {"ACCELEROMETER", make<VPAccelerometerSensor>},
};

// Tells by the signature whether a member object of the system has been created; vpSysAbandonBuild
// relies on it to pass over the stages a build did not reach.
bool alive(const VPObject& object, uint16_t ui16Signature)
{
    return object.GetSignature() == ui16Signature;
}

// Destroys and deletes a sensor object that is not (or no longer) listed.
void discard(ISensorObject* pObject)
{
    // An object without a signature is only deleted. The caller must have taken the object off the
    // list and out of FL first, since its memory is gone afterwards.
    if (pObject->GetSignature() != VP_SIG_NONE) {
        (void)pObject->Destroy();
    }
    delete pObject;
}

// The list of configuration items of one section, released with the list.
class ConfigItems {
public:
    explicit ConfigItems(const utUtilities_t* pUtilities) : m_pUtilities(pUtilities) {}
    ~ConfigItems()
    {
        if (m_hList != nullptr) {
            (void)utListDestroy(m_hList);
        }
    }
    // A copy would destroy the same list a second time.
    ConfigItems(const ConfigItems&) = delete;
    ConfigItems& operator=(const ConfigItems&) = delete;

    /// Reads the section; the count of its items, or the failure traced with the section's name.
    int Read(utIO_o* hFile, const char* pszSection)
    {
        // Call this once per ConfigItems: a second call would put a new list over the handle of
        // the first, which the destructor could then no longer reach.
        utErrList_o* hErr = m_pUtilities->hErrList;
        // utConfigFreeParameter is handed over as a callback of the list, so the items end with
        // it; a pointer from Item must not be used after this object is gone.
        int iResult = utListCreate(&m_hList, m_pUtilities, 0, sizeof(utConfigParameter_t), nullptr, nullptr,
                                   nullptr, nullptr, utConfigFreeParameter);
        if (iResult < 0) {
            // Cleared so that the destructor does not destroy a list that was not created.
            m_hList = nullptr;
            return VP_ERR_TRACE(hErr, iResult, "utListCreate");
        }
        iResult = utConfigReadSection(hFile, pszSection, m_hList, m_pUtilities);
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, iResult, pszSection);
        }
        iResult = utListSize(m_hList);
        return iResult < 0 ? VP_ERR_TRACE(hErr, iResult, "utListSize") : iResult;
    }

    /// Item i (1 to the count); null with the traced failure in *piResult.
    const utConfigParameter_t* Item(int i, int* piResult) const
    {
        void* pItem = nullptr;
        *piResult = utListGetItem(m_hList, i, &pItem);
        if (*piResult < 0) {
            *piResult = VP_ERR_TRACE(m_pUtilities->hErrList, *piResult, "utListGetItem");
            return nullptr;
        }
        return static_cast<const utConfigParameter_t*>(pItem);
    }

private:
    const utUtilities_t* m_pUtilities;
    utList_o* m_hList = nullptr;
};

// One configured sensor object: created, listed, configured from its own section and registered
// with FL. An object that the list does not keep is destroyed and deleted here; one whose
// configuration fails stays listed and goes with the list.
int buildConfiguredObject(VPSystem* pSystem, utIO_o* hFile, const utConfigParameter_t& item, utSem_o* hMsgLock)
{
    // The item's name is the key and its value names the object: for GPS = MainGps a VPGPS is made
    // and created as MainGps. A key that selects no sensor kind gives null and the item is passed
    // over, so the section may hold other entries.
    ISensorObject* pObject = vpSysNewSensorObject(item.pszName, &pSystem->dil);
    if (pObject == nullptr) {
        return 0;
    }
    const utUtilities_t* pUtilities = &pSystem->utilities;
    utErrList_o* hErr = pUtilities->hErrList;
    int iResult = pObject->Create(pUtilities, &pSystem->diag, item.pszValue, hMsgLock);
    bool bListed = false;
    if (iResult >= 0) {
        // Listing comes before ReadConfig, so when the configuration fails the object already
        // belongs to the list and vpSysAbandonBuild destroys it through DestroyAll.
        iResult = vpDILRegister(&pSystem->dil, pObject);
        bListed = iResult >= 0;
    }
    if (bListed) {
        iResult = pObject->ReadConfig(hFile, pUtilities);
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, iResult, pObject->GetName());
        }
        iResult = FLRegister(&pSystem->fl, pObject);
    }
    // Three failures arrive here: Create and the listing, with the object not listed, and
    // FLRegister, with it listed. In the last case it has to leave the list before discard, or the
    // list would keep a pointer to deleted memory.
    if (iResult < 0) {
        if (bListed) {
            (void)vpDILUnRegister(&pSystem->dil, pObject);
        }
        discard(pObject);
        return VP_ERR_TRACE(hErr, iResult, item.pszValue);
    }
    return 0;
}

// Steps from the "VP System" section to the last configured object.
int buildObjects(VPSystem* pSystem, utIO_o* hFile, utSem_o* hMsgLock)
{
    const utUtilities_t* pUtilities = &pSystem->utilities;
    utErrList_o* hErr = pUtilities->hErrList;
    ConfigItems items(pUtilities);
    const int iCount = items.Read(hFile, VP_SYS_SECTION_OBJECTS);
    if (iCount < 0) {
        return iCount;
    }
    if (iCount == 0) {
        return VP_ERR_FAIL(hErr, VP_ERR_FILE, kTxtNoSections);
    }

    // Each step runs only while iResult is not negative, so the first failure falls through to the
    // end and the later layers stay uncreated. Each layer is created before its own configuration
    // is read.
    int iResult = vpPLCreate(&pSystem->pl, pUtilities, &pSystem->diag, VP_PL_SECTION_NAME);
    if (iResult >= 0) {
        iResult = pSystem->pl.ReadConfig(hFile, pUtilities);
    }
    if (iResult >= 0) {
        iResult = vpFLCreate(&pSystem->fl, pUtilities, &pSystem->diag, VP_SYS_SECTION_FL);
    }
    if (iResult >= 0) {
        iResult = pSystem->fl.ReadConfig(hFile, pUtilities);
    }
    if (iResult >= 0) {
        iResult = vpDILCreate(&pSystem->dil, pUtilities, &pSystem->diag, VP_SYS_SECTION_DIL);
    }
    if (iResult >= 0) {
        iResult = pSystem->dil.ReadConfig(hFile, pUtilities);
    }
    if (iResult >= 0) {
        // The callback table is taken from FL and installed in PL, so both must exist by now, and
        // vpFLSetDIL needs the object list as well. The sensor objects follow last because they
        // register with the list and with FL.
        vpSysSetFLCallbacks(pSystem);
        iResult = vpFLSetDIL(&pSystem->fl, &pSystem->dil);
    }
    if (iResult >= 0) {
        iResult = pSystem->ReadConfig(hFile, pUtilities);
    }
    // Items count from 1: with three entries i runs through 1, 2 and 3. A failed Item ends the
    // loop through iResult.
    for (int i = 1; i <= iCount && iResult >= 0; ++i) {
        const utConfigParameter_t* pItem = items.Item(i, &iResult);
        if (pItem != nullptr) {
            iResult = buildConfiguredObject(pSystem, hFile, *pItem, hMsgLock);
        }
    }
    return iResult < 0 ? VP_ERR_TRACE(hErr, iResult, nullptr) : 0;
}

}  // namespace

const char* const VP_SYS_DEFAULT_OBJECT_NAMES[VP_SYS_DEFAULT_OBJECT_COUNT] = {
    kDefaultObjects[0].pszName, kDefaultObjects[1].pszName, kDefaultObjects[2].pszName, kDefaultObjects[3].pszName, kDefaultObjects[4].pszName,
    kDefaultObjects[5].pszName, kDefaultObjects[6].pszName, kDefaultObjects[7].pszName, kDefaultObjects[8].pszName,
};

ISensorObject* vpSysNewSensorObject(const char* pszKey, VPDIL* pParent)
{
    if (pszKey == nullptr) {
        return nullptr;
    }
    for (const SensorKind& kind : kSensorKinds) {
        if (kind.pszKey != nullptr && std::strcmp(kind.pszKey, pszKey) == 0) {
            return kind.make(pParent);
        }
    }
    return nullptr;
}

bool vpSysIsObjectKey(const char* pszKey)
{
    for (const SensorKind& kind : kSensorKinds) {
        if (pszKey != nullptr && kind.pszKey != nullptr && std::strcmp(kind.pszKey, pszKey) == 0) {
            return true;
        }
    }
    return false;
}

// Unlike the lookup by key, this one also reaches the kinds whose key is null, such as the camera
// sensor.
ISensorObject* vpSysNewSensorObjectById(uint8_t ui8ObjectID, VPDIL* pParent)
{
    for (const SensorKind& kind : kSensorKinds) {
        if (kind.ui8ObjectID == ui8ObjectID) {
            return kind.make(pParent);
        }
    }
    return nullptr;
}

void vpSysSetFLCallbacks(VPSystem* pSystem)
{
    const FLCallBacks table = vpFLMakeCallBacks(&pSystem->fl);
    const int iResult = pSystem->pl.SetFLCallbacks(&table, 0);
    if (iResult < 0) {
        (void)VP_ERR_TRACE(pSystem->utilities.hErrList, iResult, kTxtCallbacksFailed);
    }
}

int vpSysCreateSensorObject(VPSystem* pSystem, ISensorObject* pObject, const char* pszName, utSem_o* hMsgLock)
{
    if (pObject == nullptr) {
        return 0;
    }
    utErrList_o* hErr = pSystem->utilities.hErrList;
    int iResult = pObject->Create(&pSystem->utilities, &pSystem->diag, pszName, hMsgLock);
    if (iResult < 0) {
        discard(pObject);
        return VP_ERR_TRACE(hErr, iResult, kTxtCreateFailed);
    }
    // FL comes first here, the reverse of buildConfiguredObject, and its refusal is only traced:
    // the object is listed all the same. iRegistered is kept so that a failed listing takes back
    // only a registration that took place.
    const int iRegistered = FLRegister(&pSystem->fl, pObject);
    if (iRegistered < 0) {
        (void)VP_ERR_TRACE(hErr, iRegistered, VP_TXT_FL_REGISTER_FAILED);
    }
    iResult = vpDILRegister(&pSystem->dil, pObject);
    if (iResult < 0) {
        if (iRegistered >= 0) {
            (void)vpFLUnregisterObject(&pSystem->fl, pObject);
        }
        discard(pObject);
        return VP_ERR_TRACE(hErr, iResult, pszName);
    }
    return iResult;
}

int vpSysAddDefaultObjects(VPSystem* pSystem, utSem_o* hMsgLock)
{
    utErrList_o* hErr = pSystem->utilities.hErrList;
    utList_o* hList = nullptr;
    if (vpDILGetList(&pSystem->dil, &hList) < 0 || hList == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_OBJ_LIST, kTxtNoObjectList);
    }
    for (const DefaultObject& object : kDefaultObjects) {
        VPObject* pFound = nullptr;
        const int iFound = vpDILGetObjectByName(&pSystem->dil, object.pszName, &pFound);
        // Trouble with one name does not stop the others; after a failed search the name is
        // skipped, as it is unknown whether the list already holds it.
        if (iFound < 0) {
            (void)VP_ERR_TRACE(hErr, iFound, object.pszName);
            continue;
        }
        // An object built from the system file under this name is kept. With a DiffSpeedPulse
        // entry named DWS_LF in the file, the loop leaves that one alone and goes on to the other
        // names.
        if (pFound != nullptr) {
            continue;
        }
        const int iResult = vpSysCreateSensorObject(pSystem, object.make(&pSystem->dil), object.pszName, hMsgLock);
        if (iResult < 0) {
            (void)VP_ERR_TRACE(hErr, iResult, object.pszName);
        }
    }
    return 0;
}

void vpSysAbandonBuild(VPSystem* pSystem)
{
    // FL goes before the list because vpFLSetDIL gave it a pointer to that list. The results are
    // dropped, as SysFromConfig already holds the error that ended the build.
    if (alive(pSystem->fl, VP_SIG_FL)) {
        (void)vpFLDestroy(&pSystem->fl);
    }
    if (alive(pSystem->dil, VP_SIG_DIL)) {
        (void)pSystem->dil.DestroyAll();
    }
    if (alive(pSystem->pl, VP_SIG_PL)) {
        (void)vpPLDestroy(&pSystem->pl);
    }
}

int VPSystem::SysFromConfig(utIO_o* hSystemFile, utSem_o* hMsgLock)
{
    if (GetSignature() != VP_SIG_SYSTEM) {
        return VP_ERR_FAIL(utilities.hErrList, VP_ERR_SIG_SYSTEM, nullptr);
    }
    utErrList_o* hErr = utilities.hErrList;
    if (hSystemFile == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, "SystemFile NULL");
    }
    // The lock is held from opening the file to closing it, and each way out below hands its
    // result through lock.release.
    UtSemGuard lock(utilities.hSem, hErr);
    if (lock.failed()) {
        return lock.code();
    }
    int iResult = utIOOpen(hSystemFile, UT_IO_MODE_READ);
    if (iResult < 0) {
        return lock.release(VP_ERR_TRACE(hErr, iResult, kTxtSystemOpenFailed));
    }
    iResult = buildObjects(this, hSystemFile, hMsgLock);
    // The half-built parts are torn down before the file is closed, and the build's own error is
    // returned; a close failure on top of it is only traced.
    if (iResult < 0) {
        vpSysAbandonBuild(this);
        const int iClose = utIOClose(hSystemFile);
        if (iClose < 0) {
            (void)VP_ERR_TRACE(hErr, iClose, kTxtCloseAfterError);
        }
        return lock.release(iResult);
    }
    // Trouble with the default objects does not fail the system. After this point only a failed
    // close can still turn the result into an error.
    iResult = vpSysAddDefaultObjects(this, hMsgLock);
    if (iResult < 0) {
        (void)VP_ERR_TRACE(hErr, iResult, nullptr);
    }
    iResult = utIOClose(hSystemFile);
    return lock.release(iResult < 0 ? VP_ERR_TRACE(hErr, iResult, VP_TXT_CLOSE_FAILED) : 0);
}
