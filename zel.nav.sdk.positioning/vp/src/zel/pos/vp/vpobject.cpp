// VPObject: construction, the base operations and the helpers shared by every object kind.
#include "zel/pos/vp/vpobject.h"

#include <cstring>

#include "utconfig.h"
#include "utlist.h"
#include "zel/pos/vp/vperrorhandling.h"

namespace {

// Provides the base behaviour that engine objects inherit: a bounded name, a parent link, copied
// utility handles and configuration reading. ReadConfig loads the section named like the object
// into a temporary list and hands each key to the virtual SetStringParam, so a derived class
// decides what a key means. The base parameter setters reject everything, and the free helpers
// compare names and signatures or climb the parent chain.
const char* const kTxtSetpParamBase = "SetpParam from base class VPObject";
const char* const kTxtSetStringParamBase = "SetStringParam from base class VPObject";
const char* const kTxtNoVPSys = "no VPSys in Obj-Tree";

// Reads the object's section into a list and applies its keys through slot 5, in file order.
int applySection(VPObject* pObject, utIO_o* hFile, const utUtilities_t* pUtilities, utList_o* hList)
{
    utErrList_o* hErr = pUtilities->hErrList;
    int iResult = utConfigReadSection(hFile, pObject->GetName(), hList, pUtilities);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, pObject->GetName());
    }
    const int iCount = utListSize(hList);
    if (iCount < 0) {
        return VP_ERR_TRACE(hErr, iCount, "utListSize");
    }
    // List positions run from 1 to the count inclusive, not from 0.
    for (int i = 1; i <= iCount; ++i) {
        void* pItem = nullptr;
        iResult = utListGetItem(hList, i, &pItem);
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, iResult, "utListGetItem");
        }
        const auto* pParam = static_cast<const utConfigParameter_t*>(pItem);
        // The first rejected key stops the loop; keys applied before it stay applied.
        iResult = pObject->SetStringParam(pParam->pszName, pParam->pszValue);
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, iResult, pParam->pszName);
        }
    }
    return 0;
}

}  // namespace

// The name and handles start zeroed, so a null default name leaves an empty string, and errors
// raised before SetUtilities are reported with a null error list.
VPObject::VPObject(uint16_t ui16Sig, const char* pszDefaultName, VPObject* pParentObject)
    : ui16Signature(ui16Sig), szName{}, pParent(pParentObject), utilities{}
{
    SetName(pszDefaultName);
}

VPObject::~VPObject() = default;

VPObject* VPObject::GetParent()
{
    return pParent;
}

int VPObject::SetpParam(uint16_t, void*)
{
    return VP_ERR_FAIL(utilities.hErrList, VP_ERR_VALUE, kTxtSetpParamBase);
}

int VPObject::SetStringParam(const char*, const char*)
{
    return VP_ERR_FAIL(utilities.hErrList, VP_ERR_VALUE, kTxtSetStringParamBase);
}

// Works with the handles passed in, not the object's own copies, so it can run before
// SetUtilities.
int VPObject::ReadConfig(utIO_o* hConfigFile, const utUtilities_t* pUtilities)
{
    if (pUtilities == nullptr) {
        return VP_ERR_FAIL(nullptr, VP_ERR_NO_UTILITIES, "pUtilities NULL");
    }
    utErrList_o* hErr = pUtilities->hErrList;
    utList_o* hList = nullptr;
    int iResult = utListCreate(&hList, pUtilities, 0, sizeof(utConfigParameter_t), nullptr, nullptr, nullptr,
                               nullptr, utConfigFreeParameter);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, "utListCreate");
    }
    iResult = applySection(this, hConfigFile, pUtilities, hList);
    // The list is destroyed whether or not applying succeeded. An error from applying takes
    // precedence, and a destroy failure is returned only when there was none.
    const int iDestroy = utListDestroy(hList);
    if (iResult >= 0 && iDestroy < 0) {
        iResult = VP_ERR_TRACE(hErr, iDestroy, "utListDestroy");
    }
    return iResult < 0 ? iResult : 0;
}

void VPObject::SetName(const char* pszName)
{
    if (pszName == nullptr) {
        return;
    }
    // strncpy writes no terminator when the source has 30 or more characters, so the next line
    // always sets one. A 35-character name keeps its first 30.
    std::strncpy(szName, pszName, VP_OBJECT_NAME_LEN);
    szName[VP_OBJECT_NAME_LEN] = '\0';
}

// pUtilities must not be null. Only the handles are copied, so what they refer to must outlive
// their use by this object.
void VPObject::SetUtilities(const utUtilities_t* pUtilities)
{
    utilities = *pUtilities;
}

void VPObject::ClearUtilities()
{
    utilities = utUtilities_t{};
}

// Two null names are not equal. Names that differ only from the 31st character on count as equal,
// which matches what SetName keeps.
bool vpNameEquals(const char* pszA, const char* pszB)
{
    if (pszA == nullptr || pszB == nullptr) {
        return false;
    }
    return std::strncmp(pszA, pszB, VP_OBJECT_NAME_LEN) == 0;
}

bool vpObjectNameEquals(const VPObject* pObject, const char* pszText)
{
    return pObject != nullptr && vpNameEquals(pObject->GetName(), pszText);
}

bool vpObjectSignatureEquals(const VPObject* pObject, uint16_t ui16Sig)
{
    return pObject != nullptr && pObject->GetSignature() == ui16Sig;
}

// The object itself is tested first, so a system object finds itself. A null object or a chain
// without a system sets the output to null and returns an error.
int vpGetSysFromObject(VPObject* pObject, VPObject** ppSystem)
{
    if (ppSystem == nullptr) {
        return VP_ERR_FAIL(nullptr, VP_ERR_NULL_ARG, "ppSys NULL");
    }
    for (VPObject* p = pObject; p != nullptr; p = p->GetParent()) {
        if (p->GetSignature() == VP_SIG_SYSTEM) {
            *ppSystem = p;
            return 0;
        }
    }
    *ppSystem = nullptr;
    return VP_ERR_FAIL(nullptr, VP_ERR_NULL_ARG, kTxtNoVPSys);
}
