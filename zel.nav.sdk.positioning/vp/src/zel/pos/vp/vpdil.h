// VPDIL: the object list of the engine. It owns the sensor objects, finds them by name, closes
// their windows, writes their frames into the record file and maps played frames back.
#pragma once

#include <cstdint>

#include "utlist.h"
#include "zel/pos/vp/vpdiag.h"
#include "zel/pos/vp/vpfileblock.h"
#include "zel/pos/vp/vpobject.h"

/// Directory positions that a played directory block can map (1 to 30).
constexpr uint32_t VP_DIL_MAX_DIRECTORY = 30;
/// Bytes of one name in the directory block: 30 characters and a terminator.
constexpr uint32_t VP_DIL_DIRECTORY_NAME = 31;

struct VPDIL : VPObject {
    explicit VPDIL(VPObject* pParentObject);

    /// Slot 3: empties and destroys the list without deleting the objects.
    int Destroy() override;
    /// Slot 4: VPDIL has no parameters.
    int SetpParam(uint16_t ui16ParamId, void* pValue) override;
    /// Slot 5: VPDIL has no parameters.
    int SetStringParam(const char* pszName, const char* pszValue) override;
    /// Slot 7: destroys and deletes every listed object, then destroys the list.
    virtual int DestroyAll();
    /// Forgets the record file.
    int EndWriteFile();

    VPDiag* pDiag;
    utIO_o* hRecordFile;
    VPVersionInfo_t recordVersion;
    uint8_t aui8DirectoryMap[VP_DIL_MAX_DIRECTORY + 1];
    utList_o* hObjectList;
};

int vpDILCreate(VPDIL* pDIL, const utUtilities_t* pUtilities, VPDiag* pDiag, const char* pszName);
/// Appends a heap object; the list owns it from now on.
int vpDILRegister(VPDIL* pDIL, VPObject* pNewObject);
/// Takes the entry of exactly this object out (the object is neither destroyed nor deleted).
int vpDILUnRegister(VPDIL* pDIL, VPObject* pOldObject);
int vpDILGetList(VPDIL* pDIL, utList_o** phList);
/// The DIL itself or the first listed object of that name (30 characters); none: null and 0.
int vpDILGetObjectByName(VPDIL* pDIL, const char* pszObjectName, VPObject** ppObject);
/// Closes the window of every sensor object.
int vpDILCreateVesk(VPDIL* pDIL, uint32_t ui32TimeStamp);
/// Keeps the record version and file and writes the directory block.
int vpDILBeginWriteFile(VPDIL* pDIL, utIO_o* hRecordFile, const VPVersionInfo_t* pRecordVersion);
/// Writes one frame block per sensor object (several for a window too large for one).
int vpDILWriteVeskToFile(VPDIL* pDIL);
/// Rebuilds the directory map from a played directory block of ui16Length bytes.
int vpDILReadDirectory(VPDIL* pDIL, const uint8_t* pPayload, uint16_t ui16Length, uint8_t ui8Swap);
/// Hands a played frame block to the object its id maps to; unmapped ids are passed over.
int vpDILReadVeskFromFile(VPDIL* pDIL, const uint8_t* pPayload, uint16_t ui16Length, uint8_t ui8Id, uint8_t ui8Swap,
                          const VPVersionInfo_t* pRecordVersion);
