// Object kinds: default names, the signature and ObjectID tables and their lookups.
#include "zel/pos/vp/vpsignatures.h"

#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vpobject.h"

// Translates between three numberings of object kinds: the signature held in the object, the
// ObjectID used in files and the error number for a bad signature. The lookups scan one constant
// table, by signature or by ObjectID, and keep no state between calls. The two ObjectID
// conversions return 0 on success and the result of VP_ERR_FAIL otherwise, while the error-number
// lookup returns its number directly.
const char* const VP_NAME_SYSTEM = "VP SYS";
const char* const VP_NAME_FL = "FL Layer";
const char* const VP_NAME_DIL = "DIL Layer Object";
const char* const VP_NAME_PL = "PL Layer Object";
const char* const VP_NAME_ANGVEL = "AngVel Object";
const char* const VP_NAME_DIAG = "Diag Object";

const char* const VP_HOST_NAME_ANGVEL = "QV AngVel";
const char* const VP_HOST_NAME_SPEEDPULSE = "QV SP";
const char* const VP_HOST_NAME_REVERSE = "QV Reverse";
const char* const VP_HOST_NAME_TEMP = "QV Temp";
const char* const VP_HOST_NAME_GPS = "Trimble GPS";

namespace {

const char* const kTxtInvalidSignature = "Invalid signature";
const char* const kTxtNoSignature = "Invalid sig (SIGNONE)";
const char* const kTxtNullObjectId = "pObjectID is NULL";

// The mapping is not symmetric: signature 16 gives ObjectID 16, but ObjectID 16 gives no
// signature, because its row has fromObjectId false.
struct KindRow {
    uint16_t signature;
    uint8_t objectId;        // 0: the kind has no number in files
    bool fromObjectId;       // the ObjectID maps back to this signature
    uint32_t badSignature;   // the kind's bad-signature error number
};

// One row per kind, by signature.
const KindRow kKinds[] = {
    {VP_SIG_SYSTEM, VP_OBJID_SYSTEM, true, VP_ERR_SIG_SYSTEM},
    {VP_SIG_FL, VP_OBJID_FL, true, VP_ERR_SIG_FL},
    {VP_SIG_DIL, VP_OBJID_DIL, true, VP_ERR_SIG_DIL},
    {VP_SIG_PL, VP_OBJID_PL, true, VP_ERR_SIG_PL},
    {VP_SIG_UNUSED6, VP_OBJID_UNUSED6, true, 0},
    {VP_SIG_GPS, VP_OBJID_GPS, true, VP_ERR_SIG_GPS},
    {VP_SIG_SPEEDPULSE, VP_OBJID_SPEEDPULSE, true, VP_ERR_SIG_SPEEDPULSE},
    {VP_SIG_REVERSE, VP_OBJID_REVERSE, true, VP_ERR_SIG_REVERSE},
    {VP_SIG_ANGVEL, VP_OBJID_ANGVEL, true, VP_ERR_SIG_ANGVEL},
    {VP_SIG_DIAG, VP_OBJID_NONE, false, VP_ERR_SIG_DIAG},
    {VP_SIG_TEMPERATURE, VP_OBJID_TEMPERATURE, true, VP_ERR_SIG_TEMPERATURE},
    {VP_SIG_DIFFSPEEDPULSE, VP_OBJID_DIFFSPEEDPULSE, true, VP_ERR_SIG_DIFFSPEEDPULSE},
    {VP_SIG_STEERANGLE, VP_OBJID_STEERANGLE, true, VP_ERR_SIG_STEERANGLE},
    {VP_SIG_EXTERNALGYRO, VP_OBJID_EXTERNALGYRO, false, VP_ERR_SIG_EXTERNALGYRO},
    {VP_SIG_PRESSURE, VP_OBJID_PRESSURE, false, VP_ERR_SIG_PRESSURE},
    {VP_SIG_ACCELEROMETER, VP_OBJID_ACCELEROMETER, false, VP_ERR_SIG_ACCELEROMETER},
    {VP_SIG_CAMERA, VP_OBJID_CAMERA, false, VP_ERR_SIG_CAMERA},
};

// Yields a pointer into the constant table, or nullptr when no row matches, so callers must test
// it before reading a field.
const KindRow* findKind(uint16_t signature)
{
    for (const KindRow& row : kKinds) {
        if (row.signature == signature) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace

int vpGetObjectIdFromSignature(const VPObject* pObject, uint8_t* pObjectID)
{
    if (pObject == nullptr || pObject->GetSignature() == VP_SIG_NONE) {
        return VP_ERR_FAIL(nullptr, VP_ERR_ID, kTxtNoSignature);
    }
    if (pObjectID == nullptr) {
        return VP_ERR_FAIL(nullptr, VP_ERR_NULL_ARG, kTxtNullObjectId);
    }
    const KindRow* row = findKind(pObject->GetSignature());
    // Two cases end here: a signature without a row, and a kind such as VP_SIG_DIAG whose row
    // holds ObjectID 0. The output becomes 0, whereas the earlier failures leave it untouched.
    if (row == nullptr || row->objectId == VP_OBJID_NONE) {
        *pObjectID = VP_OBJID_NONE;
        return VP_ERR_FAIL(nullptr, VP_ERR_ID, kTxtInvalidSignature);
    }
    *pObjectID = row->objectId;
    return 0;
}

int vpGetSignatureFromObjectId(uint8_t ui8ObjectID, uint16_t* pSignature)
{
    if (pSignature == nullptr) {
        return VP_ERR_FAIL(nullptr, VP_ERR_NULL_ARG, "pSignature is NULL");
    }
    for (const KindRow& row : kKinds) {
        // ObjectID 0 finds nothing, since the row that holds it has the flag false. The two
        // numberings differ: 6 gives signature 1, and 7 gives signature 6.
        if (row.fromObjectId && row.objectId == ui8ObjectID) {
            *pSignature = row.signature;
            return 0;
        }
    }
    *pSignature = VP_SIG_NONE;
    return VP_ERR_FAIL(nullptr, VP_ERR_ID, kTxtInvalidSignature);
}

uint16_t vpGetBadSignatureNumber(uint16_t ui16Signature)
{
    const KindRow* row = findKind(ui16Signature);
    // VP_SIG_UNUSED6 also yields 0, because its row carries no error number.
    return row == nullptr ? 0 : static_cast<uint16_t>(row->badSignature);
}
