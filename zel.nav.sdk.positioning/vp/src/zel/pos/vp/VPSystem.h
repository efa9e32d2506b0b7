// VPSystem: the engine's system object. It embeds PL, FL with its KF, the object list VPDIL and
// the diagnosis object VPDiag, builds them from the system file and finds objects by id and name.
#pragma once

#include <cstdint>

#include "uttypes.h"
#include "zel/pos/vp/rawmembuffer.h"
#include "zel/pos/vp/vpdiag.h"
#include "zel/pos/vp/vpdil.h"
#include "zel/pos/vp/vpfileblock.h"
#include "zel/pos/vp/vpfl.h"
#include "zel/pos/vp/vpobject.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vptemp.h"

class IPosProcessor;
struct VPSystem;

/// Produces the SYSINFO block of a runtime image into the buffer: (system, runtime type, bytes
/// still free, buffer, out length, file version, generation) → 0 or error.
using VPSysInfoWriteRun_t = int (*)(VPSystem* pSystem, uint8_t ui8RuntimeType, uint16_t ui16BytesLeft,
                                    RawMemBuffer* pBuffer, uint16_t* pui16Length, uint16_t ui16FileVersion,
                                    uint32_t ui32Generation);
/// Consumes a SYSINFO block: (system, swap flag, buffer, length, file version) → 0 or error.
using VPSysInfoReadRun_t = int (*)(VPSystem* pSystem, uint8_t ui8Swap, RawMemBuffer* pBuffer, uint16_t ui16Length,
                                   uint16_t ui16FileVersion);

// Sections of the system file.
extern const char* const VP_SYS_SECTION_OBJECTS;  // "VP System": the configured sensor objects
extern const char* const VP_SYS_SECTION_SYSTEM;   // "VP SYS"
extern const char* const VP_SYS_SECTION_FL;       // "VP FL"
extern const char* const VP_SYS_SECTION_DIL;      // "VP DIL"
/// Name under which the system creates its VPDiag.
extern const char* const VP_SYS_DIAG_NAME;        // "Diag"

/// Bytes of the runtime buffer and the default budgets of the two image kinds.
constexpr uint32_t VPSYS_RUNTIME_BUFFER_SIZE = 2048;
constexpr uint16_t VPSYS_DEFAULT_MIN_RUNTIMESIZE = 1024;
constexpr uint16_t VPSYS_DEFAULT_ALL_RUNTIMESIZE = 2048;

struct VPSystem : VPObject, IVPAV0Route {
    /// Signature 1, name "VP SYS"; PL, FL and VPDIL with the system as parent, VPDiag without.
    VPSystem();
    /// Destroys everything still alive (DestroyAll), then the members.
    ~VPSystem() override;

    /// Slot 3: closes the record and play files, frees the runtime buffer, destroys the VPDiag.
    int Destroy() override;
    /// Slot 4: not implemented (0x9022).
    int SetpParam(uint16_t ui16ParamId, void* pValue) override;
    /// Slot 5: "VPSYS_MIN_RUNTIMESIZE" and "VPSYS_ALL_RUNTIMESIZE" (decimal, at most 65535).
    int SetStringParam(const char* pszName, const char* pszValue) override;
    /// Slot 7: PL's destroy-all (FL, VPDIL with every sensor object, PL), then Destroy.
    virtual int DestroyAll();

    /// Builds PL, FL, VPDIL and the sensor objects from the system file; `hMsgLock` is every
    /// sensor object's message lock. A refused file leaves the system created and unbuilt.
    int SysFromConfig(utIO_o* hSystemFile, utSem_o* hMsgLock);

    /// Encodes and writes a block header (vpFileWriteHeader).
    static int FileWriteHeader(utErrList_o* hErrList, utIO_o* hFile, uint8_t ui8Type, uint8_t ui8Id,
                               uint16_t ui16Length);

    /// The zero-offset processor of FL's filter and the filter's current update time; null while
    /// the system has no fusion layer.
    IGyroAV0Processor* GetGyroAV0Processor(int32_t* pi32UpdateTime) override;

    VPVersionInfo_t playVersion;
    VPSysInfoReadRun_t fnSysInfoCallBackReadRun;
    VPSysInfoWriteRun_t fnSysInfoCallBackWriteRun;
    utIO_o* hPlayFile;
    utIO_o* hRecordFile;
    VPDIL* pPlayDIL;
    RawMemBuffer runtimeBuffer;
    uint16_t ui16MinRuntimeSize;  ///< VPSYS_MIN_RUNTIMESIZE
    uint16_t ui16AllRuntimeSize;  ///< VPSYS_ALL_RUNTIMESIZE
    uint8_t ui8PlaySwap;
    VPObject* pFirstObject;       ///< the embedded PL: start of the object chain
    PL pl;
    FL fl;
    VPDIL dil;
    VPDiag diag;
};

/// Creates the system: utilities, error printer, VPDiag "Diag", the 2048-byte runtime buffer
/// (creation goes on without it) and the trigonometric tables.
int vpSysCreate(VPSystem* pSystem, const utUtilities_t* pUtilities);
/// 1 FL, 2 VPDIL, 3 PL, 6 the system, 12 the VPDiag; any other id: none and 0x9014 (Warning).
/// Without a fusion layer, id 2 fails with 0x9005 "FL is NULL".
int vpSysGetObject(VPSystem* pSystem, uint8_t ui8ObjectID, VPObject** ppObject);
/// The system for "VP SYS", else the first object of that name along PL, FL, VPDIL and the
/// sensor objects; none: null and 0.
int vpSysGetObjectByName(VPSystem* pSystem, const char* pszName, VPObject** ppObject);
int vpSysGetPL(VPSystem* pSystem, VPObject** ppObject);
/// Sets a parameter of the object of that name along the object chain (not the system itself);
/// no such object: 0x9014 with the name.
int vpSysSetObjectStringParam(VPSystem* pSystem, const char* pszObjectName, const char* pszName,
                              const char* pszValue);
/// Runs one cycle of the processor under the object lock; a null processor does nothing.
int vpSysAttachGyroProcessor(VPSystem* pSystem, IPosProcessor* pProcessor);
/// Installs the SYSINFO functions (no signature check, no lock).
int vpSysSetSysInfoWriteCB(VPSystem* pSystem, VPSysInfoWriteRun_t pfWrite);
int vpSysSetSysInfoReadCB(VPSystem* pSystem, VPSysInfoReadRun_t pfRead);
/// The runtime buffer for a save: 0x9012 "Not enough memory for runtime" when creation could
/// not allocate it.
int vpSysGetRuntimeBuffer(VPSystem* pSystem, RawMemBuffer** ppBuffer);
