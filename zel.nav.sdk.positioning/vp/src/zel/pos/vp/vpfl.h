// FL: the fusion layer between the sensor objects and map matching: it keeps one reference per
// sensor kind, routes every sensor message to the object that buffers it, forwards messages to
// its processor list and owns the Kalman filter.
#pragma once

#include <cstdint>
#include <vector>

#include "uttypes.h"
#include "zel/pos/vp/vpdwsmapper.h"
#include "zel/pos/vp/vpflmsg.h"
#include "zel/pos/vp/vpflstep.h"
#include "zel/pos/vp/vpkf.h"
#include "zel/pos/vp/vpkfowner.h"
#include "zel/pos/vp/vpobject.h"
#include "zel/pos/vp/vpsensorobject.h"

namespace zel::pos::vp {
class CameraSensor;
}  // namespace zel::pos::vp
class VPAccelerometerSensor;
class VPAngVel;
class VPExternalGyro;
class VPGPS;
class VPPressureSensor;
class VPReverse;
class VPSpeedPulse;
class VPSteerAngleSensor;
class VPTemperature;
struct VPDiag;
struct VPDIL;

constexpr int16_t VPFL_DEFAULT_BUFFERSIZE = 1400;
constexpr int16_t VPFL_DEFAULT_DRTIMESTAMPTOL = 50;
constexpr int16_t VPFL_DEFAULT_GPSTIMESTAMPTOL = 500;

struct FL : VPObject, IKFOwner {
    explicit FL(VPObject* pParentObject = nullptr);
    ~FL() override;

    /// Slot 3 (vpFLDestroy).
    int Destroy() override;
    /// Forwards to every processor of the list in list order; 1.
    int processMessage(const ISensorMessage& msg) override;
    /// Slot 4: a parameter from a value in memory.
    int SetpParam(uint16_t ui16ParamId, void* pValue) override;
    /// Slot 5: a parameter from its name and text.
    int SetStringParam(const char* pszName, const char* pszValue) override;
    int beginCycle() override { return 1; }
    int endCycle() override { return 1; }
    /// The filter's request to switch a sensor bit in the requested mode.
    void changeRequestedMode(uint32_t ui32Bit, bool bOn, uint32_t ui32Time) override;

    /// Detaches the record file under the lock.
    int EndWriteFile();
    /// Records a reset of the learned values when recording, then resets them in the filter; 1.
    int resetLearningValues();

    /// The target object of a message; 0x9014 for a type outside the routing table.
    int MapMessageToObject(const ISensorMessage* pMsg, ISensorObject** ppObject);

    utIO_o* hRecordFile;
    uint16_t ui16RecordVersion;
    VPDiag* pDiag;
    VPDIL* pDIL;

    VPAngVel* pAngVel;
    VPTemperature* pTemperature;
    VPReverse* pReverse;
    VPSpeedPulse* pLeftSpeedPulse;
    VPSpeedPulse* pRightSpeedPulse;
    VPSpeedPulse* pCenterSpeedPulse;
    VPGPS* pGPS;
    DWSSensorMapper dwsMapper;
    VPSteerAngleSensor* pSteerAngle;
    VPExternalGyro* pExternalGyro;
    VPPressureSensor* pPressure;
    zel::pos::vp::CameraSensor* pCamera;
    VPAccelerometerSensor* pAccelerometer;

    KF kf;

    FLLogicalMsg_t* pRing;          ///< VPBUFFERSIZE entries
    DRDeltaInfo* pDeltaInfo;        ///< VPBUFFERSIZE entries
    int32_t i32NumDeltas;
    uint8_t ui8ForcedGpsOnly;
    FLStep_t step;

    int16_t i16DrTimeStampTol;      ///< VPFL_DRTIMESTAMPTOL, ms
    int16_t i16GpsTimeStampTol;     ///< VPFL_GPSTIMESTAMPTOL, ms
    int16_t i16BufferSize;          ///< VPBUFFERSIZE, entries

    std::vector<ISensorMessageProcessor*> processors;
};

int vpFLCreate(FL* pFL, const utUtilities_t* pUtilities, VPDiag* pDiag, const char* pszName);
int vpFLDestroy(FL* pFL);
/// Destroys every object of the data-interface layer, then the fusion layer itself.
int vpFLDestroyAll(FL* pFL);
/// The fusion layer itself for its own name, else the data-interface layer's object of that name.
int vpFLGetDataObject(FL* pFL, const char* pszName, VPObject** ppObject);
int vpFLSetDIL(FL* pFL, VPDIL* pDIL);
int vpFLGetDIL(FL* pFL, VPDIL** ppDIL);
int FLRegister(FL* pFL, ISensorObject* pObject);
int vpFLUnregisterObject(FL* pFL, ISensorObject* pObject);
int vpFLProcessMessage(FL* pFL, const ISensorMessage* pMsg);
/// Checks a parameter value in its stored form (angles in radians) against the test of its text
/// form; 0, or the parameter's error (0x900B for an unknown name or a NaN).
int vpFLCheckParamValue(FL* pFL, const char* pszName, double dValue);
/// 1 when added, 0 for a null or listed processor.
int vpFLAddMessageProcessor(FL* pFL, ISensorMessageProcessor* pProcessor);
/// 1 when found and removed, else 0.
int vpFLRemoveMessageProcessor(FL* pFL, ISensorMessageProcessor* pProcessor);

/// True for a created FL object.
inline bool vpIsFL(const FL* pFL)
{
    return vpObjectSignatureEquals(pFL, VP_SIG_FL);
}
