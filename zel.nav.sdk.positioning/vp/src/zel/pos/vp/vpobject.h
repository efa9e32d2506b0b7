// VPObject: the base of every engine object (signature, 30-character name, parent, the copied
// utility handles) with its virtual operations and the helpers shared by all kinds.
#pragma once

#include <cstdint>

#include "uttypes.h"
#include "zel/pos/vp/vpsignatures.h"

/// Significant characters of an object name; the name field holds one more for the terminator.
constexpr unsigned VP_OBJECT_NAME_LEN = 30;

struct VPObject {
    /// Constructs an object of kind `ui16Signature` (0: not yet created) with its default name.
    VPObject(uint16_t ui16Signature, const char* pszDefaultName, VPObject* pParentObject);
    virtual ~VPObject();

    VPObject(const VPObject&) = delete;
    VPObject& operator=(const VPObject&) = delete;

    /// Slot 2: the parent object, or null.
    virtual VPObject* GetParent();
    /// Slot 3: releases what the object holds and sets its signature to 0.
    virtual int Destroy() = 0;
    /// Slot 4: sets parameter `ui16ParamId` from the value behind `pValue`.
    virtual int SetpParam(uint16_t ui16ParamId, void* pValue);
    /// Slot 5: sets a parameter from its name and value text.
    virtual int SetStringParam(const char* pszName, const char* pszValue);
    /// Slot 6: applies every key of the configuration section named like the object.
    virtual int ReadConfig(utIO_o* hConfigFile, const utUtilities_t* pUtilities);

    uint16_t GetSignature() const { return ui16Signature; }
    const char* GetName() const { return szName; }

    /// Copies up to 30 characters of `pszName` into the name (always terminated); null: no change.
    void SetName(const char* pszName);
    /// Copies the four handles of a utilities context.
    void SetUtilities(const utUtilities_t* pUtilities);
    /// Clears the four handles.
    void ClearUtilities();

    uint16_t ui16Signature;
    char szName[VP_OBJECT_NAME_LEN + 1];
    VPObject* pParent;
    /// Copies of the four handles of the engine's utilities context, taken at creation.
    utUtilities_t utilities;
};

/// True when the object's name equals `pszText` over at most 30 characters.
bool vpObjectNameEquals(const VPObject* pObject, const char* pszText);
/// True when two names are equal over at most 30 characters.
bool vpNameEquals(const char* pszA, const char* pszB);
/// True when the object's signature is `ui16Signature`.
bool vpObjectSignatureEquals(const VPObject* pObject, uint16_t ui16Signature);
/// Follows the parent chain from the object itself to the first system object (signature 1).
int vpGetSysFromObject(VPObject* pObject, VPObject** ppSystem);
