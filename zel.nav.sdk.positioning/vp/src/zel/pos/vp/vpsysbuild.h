// The steps that build a system's objects (from the system file or a runtime image): the sensor
// kinds by their "VP System" key and ObjectID, the callback table, the always-present objects and
// the teardown of a build that failed.
#pragma once

#include <cstdint>

#include "uttypes.h"

struct ISensorObject;
struct VPDIL;
struct VPSystem;

/// Names of the always-present sensor objects, in the order in which they are added.
extern const char* const VP_SYS_DEFAULT_OBJECT_NAMES[];
constexpr int VP_SYS_DEFAULT_OBJECT_COUNT = 9;

/// A new sensor object of the kind a "VP System" key selects (keys compare exactly), below the
/// object list; null for any other key or when the allocation fails.
ISensorObject* vpSysNewSensorObject(const char* pszKey, VPDIL* pParent);
/// True for a key of the "VP System" section that selects a sensor object (its value names the
/// object and its section).
bool vpSysIsObjectKey(const char* pszKey);
/// The same by ObjectID (8 to 11, 13 to 19); null for any other id.
ISensorObject* vpSysNewSensorObjectById(uint8_t ui8ObjectID, VPDIL* pParent);

/// Installs FL's callback table in PL; a refusal is traced and the build goes on.
void vpSysSetFLCallbacks(VPSystem* pSystem);
/// Creates, registers with FL and lists an always-present object. Returns the list's result; an
/// object that could not be created or listed is deleted. A null object returns 0.
int vpSysCreateSensorObject(VPSystem* pSystem, ISensorObject* pObject, const char* pszName, utSem_o* hMsgLock);
/// Adds each always-present object that the list does not hold by name; single failures are
/// traced. 0x9013 "DIL Object list not present" without a list.
int vpSysAddDefaultObjects(VPSystem* pSystem, utSem_o* hMsgLock);
/// Destroys what a build has made so far: FL, VPDIL with every listed object, PL. Objects not
/// created are passed over, so the system is left created and ready for another build.
void vpSysAbandonBuild(VPSystem* pSystem);
