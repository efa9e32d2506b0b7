// FL records: writers of the fusion layer's record blocks and their playback.
#include "zel/pos/vp/vpflrecord.h"

#include "utio.h"
#include "zel/pos/vp/sysutils/utsemguard.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vpfl.h"
#include "zel/pos/vp/vpflparams.h"
#include "zel/pos/vp/vpsignatures.h"
#include "zel/pos/vp/vptexts.h"

namespace {

const char* const kTxtSystemHeaderFailed = "VPSystem::FileWriteHeader failed";
const char* const kTxtAVSFailed = "vpFLRecordAVSChange failed";
const char* const kTxtAVSFixedFailed = "vpFLRecordAVSChangeFixed failed";
const char* const kTxtFLHeaderFailed = "vpFLRecordFLHeader failed";
const char* const kTxtWriteFailed = "utIOWriteBlock failed";
const char* const kTxtUndefined = "undefined SYS_FL_DATA header";
const char* const kTxtShort = "SYS_FL_DATA record shorter than its kind";

// Payload bytes that one record may take. The largest record here is the learning reset with 4 + 4
// * 12 = 52 bytes, so a kind that grows past 64 needs a larger capacity first.
constexpr uint16_t kRecordCapacity = 64;
constexpr uint32_t kResetEntries = 4;
constexpr uint32_t kResetMarker = 4;

/// The payload of one record, built before it is written.
class RecordPayload {
public:
    void U32(uint32_t v) { vpWriteUint32(v, &m_pCursor, &m_ui16Count); }
    // The cast keeps the bit pattern, so -1 is stored as 0xFFFFFFFF and comes back as -1 when
    // playback reads the field as signed.
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F64(double v) { vpWriteDouble(v, &m_pCursor, &m_ui16Count); }
    const uint8_t* Data() const { return m_aui8Bytes; }
    uint16_t Size() const { return m_ui16Count; }

private:
    uint8_t m_aui8Bytes[kRecordCapacity] = {};
    uint8_t* m_pCursor = m_aui8Bytes;
    uint16_t m_ui16Count = 0;
};

/// True while a record of a kind that starts at `ui16MinVersion` is to be written.
bool recording(const FL* pFL, uint16_t ui16MinVersion)
{
    // The signature test must come first because the other two tests dereference pFL. With no file
    // attached, or a file version below the kind's minimum, the writers treat the call as a
    // success and return 0.
    return vpIsFL(pFL) && pFL->hRecordFile != nullptr && pFL->ui16RecordVersion >= ui16MinVersion;
}

/// Writes both headers and the payload; failures are reported with `pszFailed`.
int writeRecord(FL* pFL, uint8_t ui8Kind, const RecordPayload& payload, const char* pszFailed)
{
    // Callers have already passed recording(), so pFL and its file are used here without another
    // check. The headers go first because they carry the payload length, which is why the payload
    // has to be complete before this call.
    utErrList_o* hErr = pFL->utilities.hErrList;
    int iResult = vpFLRecordFLHeader(pFL, ui8Kind, payload.Size());
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, pszFailed);
    }
    // A record without fields consists of its headers alone. Leaving here also keeps a zero-byte
    // write away from the test below, where a result of 0 counts as an error.
    if (payload.Size() == 0) {
        return 0;
    }
    iResult = utIOWriteBlock(pFL->hRecordFile, payload.Data(), payload.Size(), 1);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, kTxtWriteFailed);
    }
    // One block is requested, so 0 means that it was not written. Unlike a negative result, 0
    // holds no error code to pass on, and VP_ERR_FILE is raised instead.
    if (iResult == 0) {
        return VP_ERR_FAIL(hErr, VP_ERR_FILE, kTxtWriteFailed);
    }
    return 0;
}

}  // namespace

int vpFLBeginWriteFile(FL* pFL, utIO_o* hRecordFile, const VPVersionInfo_t* pRecordVersion)
{
    if (!vpIsFL(pFL)) {
        return VP_ERR_FAIL(pFL != nullptr ? pFL->utilities.hErrList : nullptr, VP_ERR_SIG_FL, nullptr);
    }
    utErrList_o* hErr = pFL->utilities.hErrList;
    // A null file is an error and not a way to stop recording; EndWriteFile does that.
    if (hRecordFile == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, "hRecordFile");
    }
    if (pRecordVersion == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, "pRecordVersion");
    }
    UtSemGuard lock(pFL->utilities.hSem, hErr, "utSemObjectLock failed", "utSemObjectUnlock failed");
    if (lock.failed()) {
        return lock.code();
    }
    // The handle and the version change together under the lock, since recording() judges by both.
    // A version below 3 attaches the file but lets no record through, version 3 admits all kinds
    // except 6, version 4 adds the source field of kind 5, and version 5 adds kind 6.
    pFL->hRecordFile = hRecordFile;
    pFL->ui16RecordVersion = pRecordVersion->ui16FileVersion;
    return lock.release(0);
}

int FL::EndWriteFile()
{
    if (!vpIsFL(this)) {
        return VP_ERR_FAIL(utilities.hErrList, VP_ERR_SIG_FL, nullptr);
    }
    UtSemGuard lock(utilities.hSem, utilities.hErrList, "utSemObjectLock failed", "utSemObjectUnlock failed");
    if (lock.failed()) {
        return lock.code();
    }
    // Only the pointer is dropped; the file is not closed here, so that is left to whoever opened
    // it. With the null handle and version 0, later record calls return 0 without writing.
    hRecordFile = nullptr;
    ui16RecordVersion = 0;
    return lock.release(0);
}

int vpFLRecordFLHeader(FL* pFL, uint8_t ui8Kind, uint16_t ui16Length)
{
    utErrList_o* hErr = pFL->utilities.hErrList;
    // The outer length covers the inner header as well: 32 payload bytes give 36. The sum is
    // formed in 32 bits so that a length near 65535 is caught by the check below and does not wrap
    // to a small number.
    const uint32_t ui32Outer = static_cast<uint32_t>(ui16Length) + VP_HEADER_SIZE;
    if (ui32Outer > 0xFFFFu) {
        return VP_ERR_FAIL(hErr, VP_ERR_FILE, kTxtSystemHeaderFailed);
    }
    int iResult = vpFileWriteHeader(hErr, pFL->hRecordFile, VP_BLOCK_SYS_FL_DATA, 0, static_cast<uint16_t>(ui32Outer));
    // The inner header is written only after the outer one succeeded. Whichever of them fails, the
    // caller gets the one code VP_ERR_FILE.
    if (iResult >= 0) {
        iResult = vpFileWriteHeader(hErr, pFL->hRecordFile, ui8Kind, 0, ui16Length);
    }
    return iResult < 0 ? VP_ERR_SET(hErr, UT_ERR_SEV_FAILURE, VP_ERR_FILE, kTxtSystemHeaderFailed) : 0;
}

namespace {

/// The old and new scale with their variances that both scale-change records begin with.
RecordPayload scaleChangePayload(double dScale, double dVariance, double dNewScale, double dNewVariance)
{
    RecordPayload payload;
    payload.F64(dScale);
    payload.F64(dVariance);
    payload.F64(dNewScale);
    payload.F64(dNewVariance);
    return payload;
}

}  // namespace

int vpFLRecordAVSChange(FL* pFL, double dScale, double dVariance, double dNewScale, double dNewVariance)
{
    if (!recording(pFL, VPFL_RECORD_MIN_VERSION)) {
        return 0;
    }
    const RecordPayload payload = scaleChangePayload(dScale, dVariance, dNewScale, dNewVariance);
    return writeRecord(pFL, VPFL_RECORD_AVS_CHANGE, payload, kTxtAVSFailed);
}

int vpFLRecordAVSChangeFixed(FL* pFL, double dScale, double dVariance, double dNewScale, double dNewVariance,
                             uint32_t ui32State)
{
    if (!recording(pFL, VPFL_RECORD_FIXED_MIN_VERSION)) {
        return 0;
    }
    RecordPayload payload = scaleChangePayload(dScale, dVariance, dNewScale, dNewVariance);
    payload.U32(ui32State);
    return writeRecord(pFL, VPFL_RECORD_AVS_CHANGE_FIXED, payload, kTxtAVSFixedFailed);
}

// Both AV0 kinds share this 8-byte layout, value before state, which vpFLPlayRecord reads in the
// same order. The kind goes into the header unchecked, so callers must pass 1 or 2.
int vpFLRecordAV0Change(FL* pFL, uint8_t ui8Kind, int32_t i32Value, int32_t i32State)
{
    if (!recording(pFL, VPFL_RECORD_MIN_VERSION)) {
        return 0;
    }
    RecordPayload payload;
    payload.I32(i32Value);
    payload.I32(i32State);
    return writeRecord(pFL, ui8Kind, payload, kTxtAVSFailed);
}

int vpFLRecordGPSOnlySwitch(FL* pFL, uint32_t ui32PreviousMode, uint32_t ui32NewMode)
{
    if (!recording(pFL, VPFL_RECORD_MIN_VERSION)) {
        return 0;
    }
    RecordPayload payload;
    payload.U32(pFL->kf.ui32Configured);
    payload.U32(ui32PreviousMode);
    payload.U32(ui32NewMode);
    // Kinds 3 and 4 have the same five-word layout. The reason mark stands where kind 4 puts the
    // changed bit, and the 0 after it where kind 4 puts the time.
    payload.U32(VPFL_MODE_REASON_FL);
    payload.U32(0);
    return writeRecord(pFL, VPFL_RECORD_GPSONLY_SWITCH, payload, kTxtAVSFailed);
}

int vpFLRecordRequestedBit(FL* pFL, uint32_t ui32PreviousMode, uint32_t ui32NewRequested, uint32_t ui32Bit,
                           uint32_t ui32Time)
{
    if (!recording(pFL, VPFL_RECORD_MIN_VERSION)) {
        return 0;
    }
    RecordPayload payload;
    payload.U32(pFL->kf.ui32Configured);
    payload.U32(ui32PreviousMode);
    payload.U32(ui32NewRequested);
    payload.U32(ui32Bit);
    payload.U32(ui32Time);
    return writeRecord(pFL, VPFL_RECORD_REQUESTED_BIT, payload, kTxtAVSFailed);
}

int vpFLRecordVehicleState(FL* pFL, uint16_t ui16Flags, int32_t i32Lat, int32_t i32Lon, int32_t i32Heading,
                           int32_t i32Source)
{
    if (!recording(pFL, VPFL_RECORD_MIN_VERSION)) {
        return 0;
    }
    RecordPayload payload;
    // The 16-bit flags are widened to a full word, so each field takes 4 bytes and playback can
    // check the length as a field count times 4.
    payload.U32(ui16Flags);
    payload.I32(i32Lat);
    payload.I32(i32Lon);
    payload.I32(i32Heading);
    // The record is 16 bytes long at version 3 and 20 from version 4 on. Playback picks its
    // expected length by the same version test, so the two must change together.
    if (pFL->ui16RecordVersion >= VPFL_RECORD_SOURCE_MIN_VERSION) {
        payload.I32(i32Source);
    }
    return writeRecord(pFL, VPFL_RECORD_VEHICLE_STATE, payload, kTxtAVSFailed);
}

int vpFLRecordLearningReset(FL* pFL)
{
    if (!recording(pFL, VPFL_RECORD_MIN_VERSION)) {
        return 0;
    }
    RecordPayload payload;
    payload.U32(kResetMarker);
    // Each entry is its index followed by two zero words, 12 bytes in all.
    for (uint32_t i = 0; i < kResetEntries; ++i) {
        payload.U32(i);
        payload.U32(0);
        payload.U32(0);
    }
    return writeRecord(pFL, VPFL_RECORD_LEARNING_RESET, payload, kTxtFLHeaderFailed);
}

int vpFLPlayRecord(FL* pFL, const uint8_t* pPayload, uint16_t ui16Length, uint8_t ui8Swap,
                   const VPVersionInfo_t* pRecordVersion)
{
    if (!vpIsFL(pFL)) {
        return VP_ERR_FAIL(pFL != nullptr ? pFL->utilities.hErrList : nullptr, VP_ERR_SIG_FL, nullptr);
    }
    utErrList_o* hErr = pFL->utilities.hErrList;
    UtSemGuard lock(pFL->utilities.hSem, hErr);
    if (lock.failed()) {
        return lock.code();
    }
    // The block begins with the inner header, the outer one being already consumed. This check
    // also keeps the remaining length passed to the reader from going below zero.
    if (pPayload == nullptr || ui16Length < VP_HEADER_SIZE) {
        return lock.release(VP_ERR_FAIL(hErr, VP_ERR_FILE, VP_TXT_READ_HEADER_FAILED));
    }
    VPHeader inner{};
    (void)vpMemReadHeader(pPayload, &inner, ui8Swap);
    // The inner length may claim more than the block holds: the reader stays inside the block.
    VPPayloadReader reader(pPayload + VP_HEADER_SIZE, ui16Length - VP_HEADER_SIZE, ui8Swap);
    // A missing version counts as 0. Known kinds are then accepted without their payload being
    // read or applied, while an unknown kind still fails.
    const uint16_t ui16Version = pRecordVersion != nullptr ? pRecordVersion->ui16FileVersion : 0;
    const bool bPayload = ui16Version >= VPFL_RECORD_MIN_VERSION;
    KF& kf = pFL->kf;
    switch (inner.ui8Type) {
    case VPFL_RECORD_AVS_CHANGE:
        if (bPayload) {
            // The values are collected locally and copied only after the reader's check, so a
            // short record leaves the recorded slots as they were.
            double adValues[4];
            for (double& d : adValues) {
                d = reader.F64();
            }
            if (reader.Failed()) {
                return lock.release(VP_ERR_FAIL(hErr, VP_ERR_FILE, kTxtShort));
            }
            for (int i = 0; i < 4; ++i) {
                kf.avScale.adRecorded[i] = adValues[i];
            }
        }
        break;
    case VPFL_RECORD_AV0_CHANGE:
    case VPFL_RECORD_AV0_SECOND:
        if (bPayload) {
            const int32_t i32Value = reader.I32();
            const int32_t i32State = reader.I32();
            if (reader.Failed()) {
                return lock.release(VP_ERR_FAIL(hErr, VP_ERR_FILE, kTxtShort));
            }
            // AV0 records carry no time of their own, so the filter's current update time is used.
            const auto i32Time = static_cast<int32_t>(kf.ui32UpdateTime);
            if (inner.ui8Type == VPFL_RECORD_AV0_CHANGE) {
                kf.av0Processor.setAV0(i32Value, i32State, i32Time);
            } else {
                kf.av0Processor.setAV0Second(i32Value, i32State, i32Time);
            }
        }
        break;
    case VPFL_RECORD_GPSONLY_SWITCH:
    case VPFL_RECORD_REQUESTED_BIT:
    case VPFL_RECORD_VEHICLE_STATE: {
        // Read and passed over: the modes and states follow from the played sensor frames.
        uint32_t ui32Fields = 5;
        if (inner.ui8Type == VPFL_RECORD_VEHICLE_STATE) {
            ui32Fields = ui16Version >= VPFL_RECORD_SOURCE_MIN_VERSION ? 5 : 4;
        }
        if (bPayload && !reader.Has(ui32Fields * 4)) {
            return lock.release(VP_ERR_FAIL(hErr, VP_ERR_FILE, kTxtShort));
        }
        break;
    }
    // Accepted without a length check, and nothing in the filter is reset by it.
    case VPFL_RECORD_LEARNING_RESET:
        break;
    default:
        return lock.release(VP_ERR_FAIL(hErr, VP_ERR_ID, kTxtUndefined));
    }
    return lock.release(0);
}
