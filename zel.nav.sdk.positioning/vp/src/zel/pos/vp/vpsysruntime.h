// Runtime images of the engine: the VERSION_INFO, NameAssign and label blocks, the save of an
// image under its byte budgets, the build of an engine from an image and the restore of an image
// into a built engine.
#pragma once

#include <cstdint>

#include "uttypes.h"
#include "zel/pos/vp/vpfileblock.h"

struct FL;
struct VPSystem;

/// Runtime types of an image: 0 minimal (no NameAssign and sensor blocks), 1 full.
constexpr uint8_t VPSYS_RUNTIME_MINIMAL = 0;
constexpr uint8_t VPSYS_RUNTIME_FULL = 1;
/// The file version written (VPSYS_FILEVERSION).
constexpr uint16_t VPSYS_FILEVERSION = 0x0101;
/// Bytes set aside in every budget, and the bytes of one NameAssign block with its header.
constexpr uint16_t VPSYS_RESERVED_BYTES = 17;
constexpr uint16_t VPSYS_NAME_ASSIGN_BYTES = VP_NAME_ASSIGN_SIZE + VP_HEADER_SIZE;

/// The NameAssign record: the object's ObjectID and its 30-character name.
struct VPNameAssign_t {
    uint8_t ui8ObjectID;
    char szName[VP_LABEL_SIZE + 1];
};

/// Header {5, 0, 6} and the record.
int vpFileWriteVersionInfo_Header(utErrList_o* hErrList, utIO_o* hFile, const VPVersionInfo_t* pVersion);
/// Reads a VERSION_INFO payload of ui16Length bytes: shorter than 6 is 0x900F, a surplus is skipped.
int vpFileReadVersionInfo(utErrList_o* hErrList, utIO_o* hFile, uint16_t ui16Length, VPVersionInfo_t* pVersion,
                          uint8_t ui8Swap);
/// Header {4, id, 31} and the record; a null file only counts. Adds 35 to *pui16RunningSize.
int vpFileWriteNameAssign_Header(utErrList_o* hErrList, utIO_o* hFile, uint8_t ui8Id, const VPNameAssign_t* pRecord,
                                 uint16_t* pui16RunningSize);
/// Reads a NameAssign payload: shorter than 31 is 0x900F, a surplus is skipped; the name ends at
/// its 30th character.
int vpFileReadNameAssign(utErrList_o* hErrList, utIO_o* hFile, uint16_t ui16Length, VPNameAssign_t* pRecord,
                         uint8_t ui8Swap);
/// Header {8, 0, 30} and the 30 bytes of the label.
int vpFileWriteLabel(utErrList_o* hErrList, utIO_o* hFile, const char* pszLabel);

/// Writes a runtime image of the type into the file (opened for writing and closed again).
int vpSysSaveRuntime(VPSystem* pSystem, utIO_o* hRunFile, uint8_t ui8RuntimeType, uint32_t ui32Generation);
/// Blocks 2 to 6 of an image into an open file.
int vpSysSaveRuntimeSystem(VPSystem* pSystem, utIO_o* hFile, uint8_t ui8RuntimeType, const VPVersionInfo_t* pVersion,
                           uint32_t ui32Generation);
/// Blocks 3 to 6 within the runtime budget.
int vpSysSaveRuntimeObjects(VPSystem* pSystem, utIO_o* hFile, utList_o* hList, uint8_t ui8RuntimeType,
                            uint16_t ui16Budget, const VPVersionInfo_t* pVersion, uint32_t ui32Generation);
/// Builds the engine from an image: PL, FL, VPDIL, the objects its NameAssign blocks name and the
/// always-present ones, with every value the image holds. A failed build leaves nothing built.
int vpSysFromRuntime(VPSystem* pSystem, utIO_o* hRunFile, utSem_o* hMsgLock);
/// Restores blocks 2 to 6 from an open file positioned after VERSION_INFO into existing objects;
/// the file is left at the header of the first block that is not part of the image.
int vpSysRestoreRuntimeSystem(VPSystem* pSystem, utIO_o* hFile, uint8_t ui8Swap, const VPVersionInfo_t* pVersion);
/// Restores an image into the built engine and drops the buffered sensor messages.
int vpSysRestoreRuntime(VPSystem* pSystem, utIO_o* hRunFile);
/// The system's FL, or null when its PL has none.
FL* vpSysGetFL(VPSystem* pSystem);
