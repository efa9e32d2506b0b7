// Object kinds of the engine: the 16-bit signatures, the object numbers of runtime and record
// files, and the conversions between the two.
#pragma once

#include <cstdint>

struct VPObject;

// Signatures: the first field of every engine object, 0 while it is not created.
constexpr uint16_t VP_SIG_NONE = 0;
constexpr uint16_t VP_SIG_SYSTEM = 1;
constexpr uint16_t VP_SIG_FL = 2;
constexpr uint16_t VP_SIG_DIL = 3;
constexpr uint16_t VP_SIG_PL = 4;
constexpr uint16_t VP_SIG_UNUSED6 = 6;  // no object of the system has this kind
constexpr uint16_t VP_SIG_GPS = 7;
constexpr uint16_t VP_SIG_SPEEDPULSE = 8;
constexpr uint16_t VP_SIG_REVERSE = 9;
constexpr uint16_t VP_SIG_ANGVEL = 10;
constexpr uint16_t VP_SIG_DIAG = 11;
constexpr uint16_t VP_SIG_TEMPERATURE = 13;
constexpr uint16_t VP_SIG_DIFFSPEEDPULSE = 14;
constexpr uint16_t VP_SIG_STEERANGLE = 15;
constexpr uint16_t VP_SIG_EXTERNALGYRO = 16;
constexpr uint16_t VP_SIG_PRESSURE = 17;
constexpr uint16_t VP_SIG_ACCELEROMETER = 18;
constexpr uint16_t VP_SIG_CAMERA = 19;
constexpr uint16_t VP_SIG_LAST = VP_SIG_CAMERA;

// Object numbers (ObjectID) of the files.
constexpr uint8_t VP_OBJID_NONE = 0;
constexpr uint8_t VP_OBJID_FL = 1;
constexpr uint8_t VP_OBJID_DIL = 2;
constexpr uint8_t VP_OBJID_PL = 3;
constexpr uint8_t VP_OBJID_SYSTEM = 6;
constexpr uint8_t VP_OBJID_UNUSED6 = 7;
constexpr uint8_t VP_OBJID_GPS = 8;
constexpr uint8_t VP_OBJID_SPEEDPULSE = 9;
constexpr uint8_t VP_OBJID_REVERSE = 10;
constexpr uint8_t VP_OBJID_ANGVEL = 11;
constexpr uint8_t VP_OBJID_DIAG = 12;  // only vpSysGetObject knows this number
constexpr uint8_t VP_OBJID_TEMPERATURE = 13;
constexpr uint8_t VP_OBJID_DIFFSPEEDPULSE = 14;
constexpr uint8_t VP_OBJID_STEERANGLE = 15;
constexpr uint8_t VP_OBJID_EXTERNALGYRO = 16;
constexpr uint8_t VP_OBJID_PRESSURE = 17;
constexpr uint8_t VP_OBJID_ACCELEROMETER = 18;
constexpr uint8_t VP_OBJID_CAMERA = 19;

// Default names of the kinds that have one (used when a creator passes no name).
extern const char* const VP_NAME_SYSTEM;         // "VP SYS"
extern const char* const VP_NAME_FL;             // "FL Layer"
extern const char* const VP_NAME_DIL;            // "DIL Layer Object"
extern const char* const VP_NAME_PL;             // "PL Layer Object"
extern const char* const VP_NAME_ANGVEL;         // "AngVel Object"
extern const char* const VP_NAME_DIAG;           // "Diag Object"

// Names under which the host looks up the standard sensor objects.
extern const char* const VP_HOST_NAME_ANGVEL;     // "QV AngVel"
extern const char* const VP_HOST_NAME_SPEEDPULSE; // "QV SP"
extern const char* const VP_HOST_NAME_REVERSE;    // "QV Reverse"
extern const char* const VP_HOST_NAME_TEMP;       // "QV Temp"
extern const char* const VP_HOST_NAME_GPS;        // "Trimble GPS"

/// ObjectID of the object's kind; 0x9014 for signature 0 and for kinds without a file number.
int vpGetObjectIdFromSignature(const VPObject* pObject, uint8_t* pObjectID);
/// Signature of an ObjectID (defined for 1, 2, 3, 6 to 11 and 13 to 15); else 0 and 0x9014.
int vpGetSignatureFromObjectId(uint8_t ui8ObjectID, uint16_t* pSignature);
/// The bad-signature error number of a kind (0x9001 for the system), 0 for an unknown kind.
uint16_t vpGetBadSignatureNumber(uint16_t ui16Signature);
