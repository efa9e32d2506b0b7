// Learned gyro and wheel values of the fusion layer.
#include "zel/pos/vp/vpfllearned.h"

#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vpfl.h"
#include "zel/pos/vp/vpflparams.h"
#include "zel/pos/vp/vpflrecord.h"
#include "zel/pos/vp/vpkf.h"
#include "zel/pos/vp/vpspeedfilter.h"
#include "zel/pos/vp/vpsignatures.h"
#include "zel/pos/vp/sysutils/utsemguard.h"

namespace {

// This also bounds the index into the learn-window table, which learnWindow reads without a test
// of its own.
constexpr uint16_t kMaxLearnLevel = 4;
// The wheel numbers 0 to 2 index kf.aWheels directly, so a larger number must be refused before
// the access.
constexpr uint16_t kWheels = 3;
// One standard deviation as a share of the distance per pulse: a DPP of 40 gives 0.8 and so a
// variance of 0.64.
constexpr double kDppSigmaFraction = 0.02;

const char* const kTxtLevelRange = "DPP learning level is out of range";
const char* const kTxtWheel = "Invalid speed pulse wheel type";

// The common exit for a failed vpIsFL. The pointer may be null here, in which case the error is
// raised without a list.
int badFL(const FL* pFL)
{
    return VP_ERR_FAIL(pFL != nullptr ? pFL->utilities.hErrList : nullptr, VP_ERR_SIG_FL, nullptr);
}

// The level must already be checked against kMaxLearnLevel by the caller.
int16_t learnWindow(uint16_t ui16Level)
{
    const VPLearnWindows_t& windows = vpSpeedLearnWindows();
    return windows.ai16Size[ui16Level];
}

// A record that cannot be written is reported; the change stands.
void recordAV0(FL* pFL, uint8_t ui8Kind, int32_t i32Value, int32_t i32State)
{
    const int iRecord = vpFLRecordAV0Change(pFL, ui8Kind, i32Value, i32State);
    if (iRecord < 0) {
        (void)VP_ERR_TRACE(pFL->utilities.hErrList, iRecord, nullptr);
    }
}

}  // namespace

int vpFLSetAVScale(FL* pFL, const double* pdScale, const double* pdVariance)
{
    if (!vpIsFL(pFL)) {
        return badFL(pFL);
    }
    utErrList_o* hErr = pFL->utilities.hErrList;
    if (pdScale == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, "pAVScale");
    }
    if (pdVariance == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, "pAVScaleVar");
    }
    KF& kf = pFL->kf;
    // The record holds the old pair beside the new one, so it has to be written before the
    // assignment below. It is also written when the learn state is not settled and the values then
    // stay as they are; the call gives 0 in both cases.
    const int iRecord = vpFLRecordAVSChange(pFL, vpFLParams().dAVScaleFactor, kf.avScale.dVariance, *pdScale,
                                            *pdVariance);
    if (iRecord < 0) {
        (void)VP_ERR_TRACE(hErr, iRecord, nullptr);
    }
    // The scale sits in the common parameter set and its variance in this layer's filter, so both
    // are changed together. The derived constants are recomputed last, from the new scale.
    if (vpKFAVLearnSettled(kf.avScale.i32LearnState)) {
        vpFLParams().dAVScaleFactor = *pdScale;
        kf.avScale.dVariance = *pdVariance;
        vpKFSetDerivedConstants(&kf);
    }
    return 0;
}

int vpFLSetAV0(FL* pFL, int32_t i32Value, int32_t i32State)
{
    if (!vpIsFL(pFL)) {
        return badFL(pFL);
    }
    // Unlike the scale, the pair is set first and recorded afterwards, whatever the filter
    // answers. The record holds the values passed in, and the filter's result is what the caller
    // gets.
    const int iResult = vpKFSetAV0(&pFL->kf, i32Value, i32State);
    recordAV0(pFL, VPFL_RECORD_AV0_CHANGE, i32Value, i32State);
    return iResult;
}

int vpFLSetAV0Second(FL* pFL, int32_t i32Value, int32_t i32State)
{
    if (!vpIsFL(pFL)) {
        return badFL(pFL);
    }
    const int iResult = vpKFSetAV0Second(&pFL->kf, i32Value, i32State);
    recordAV0(pFL, VPFL_RECORD_AV0_SECOND, i32Value, i32State);
    return iResult;
}

int vpFLSetDPPLearnLevel(FL* pFL, uint16_t ui16Wheel, uint16_t ui16Level)
{
    if (!vpIsFL(pFL)) {
        return badFL(pFL);
    }
    utErrList_o* hErr = pFL->utilities.hErrList;
    // Both tests must come before the level and the wheel are used as indexes below.
    if (ui16Level > kMaxLearnLevel) {
        return VP_ERR_FAIL(hErr, VP_ERR_VALUE, kTxtLevelRange);
    }
    if (ui16Wheel >= kWheels) {
        return VP_ERR_FAIL(hErr, VP_ERR_VALUE, kTxtWheel);
    }
    VPSpeedFilterState_t& wheel = pFL->kf.aWheels[ui16Wheel];
    wheel.i16LearnLevel = static_cast<int16_t>(ui16Level);
    // The count is put one past the window of the level, so a window of 20 gives 21; level 0 has
    // no window and starts at 0.
    wheel.i16LearnCount = ui16Level == 0 ? 0 : static_cast<int16_t>(learnWindow(ui16Level) + 1);
    // A DPP of 0 is left with its old variance, since 2 percent of nothing would give variance 0
    // and make the missing value look exact.
    if (wheel.dDpp != 0.0) {
        const double dSigma = wheel.dDpp * kDppSigmaFraction;
        wheel.dDppVariance = dSigma * dSigma;
    }
    return 0;
}

int vpFLGetAVScaleInfo(FL* pFL, int32_t* pi32AV0, int32_t* pi32AV0Status, double* pdScale, double* pdVariance,
                       int16_t* pi16Normalisation)
{
    if (!vpIsFL(pFL)) {
        return badFL(pFL);
    }
    utErrList_o* hErr = pFL->utilities.hErrList;
    if (pi32AV0 == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, "pAV0");
    }
    if (pdScale == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, "pAVScaleCalc");
    }
    if (pdVariance == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, "pAVScaleVar");
    }
    if (pi16Normalisation == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, "pAVScaleNorm");
    }
    // The lock matches the one in vpFLSetAVScaleFixed, so scale and variance written there are
    // read as a pair and not half changed.
    UtSemGuard lock(pFL->utilities.hSem, hErr);
    if (lock.failed()) {
        return lock.code();
    }
    const KF& kf = pFL->kf;
    *pi32AV0 = kf.av0.i32AV0;
    // The learn status is the one optional output; a null pointer for it is not an error.
    if (pi32AV0Status != nullptr) {
        *pi32AV0Status = kf.avScale.i32AV0LearnStatus;
    }
    *pdScale = vpFLParams().dAVScaleFactor;
    *pdVariance = kf.avScale.dVariance;
    *pi16Normalisation = kf.avScale.i16Normalisation;
    return lock.release(0);
}

int vpFLSetAVScaleFixed(FL* pFL, const double* pdScale, const double* pdVariance, int32_t i32State)
{
    if (!vpIsFL(pFL)) {
        return badFL(pFL);
    }
    utErrList_o* hErr = pFL->utilities.hErrList;
    if (pdScale == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, "pAVScale");
    }
    if (pdVariance == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, "pAVScaleVar");
    }
    UtSemGuard lock(pFL->utilities.hSem, hErr);
    if (lock.failed()) {
        return lock.code();
    }
    KF& kf = pFL->kf;
    // This is a reference into the common parameter set, so after the assignment below it reads as
    // the new scale. The record and the saving of the previous pair therefore have to come first.
    double& dScale = vpFLParams().dAVScaleFactor;
    const int iRecord = vpFLRecordAVSChangeFixed(pFL, dScale, kf.avScale.dVariance, *pdScale, *pdVariance,
                                                 static_cast<uint32_t>(i32State));
    if (iRecord < 0) {
        (void)VP_ERR_TRACE(hErr, iRecord, nullptr);
    }
    // The pair is saved only on leaving a settled state. With a settled scale of 1.02, a call with
    // 1.05 and another state keeps 1.02 as the previous one; a call that repeats the state
    // overwrites the scale without saving it.
    if (i32State != kf.avScale.i32LearnState && vpKFAVLearnSettled(kf.avScale.i32LearnState)) {
        kf.avScale.dPrevScale = dScale;
        kf.avScale.dPrevVariance = kf.avScale.dVariance;
    }
    dScale = *pdScale;
    kf.avScale.dVariance = *pdVariance;
    kf.avScale.i32LearnState = i32State;
    // Here the result of the recomputation is the result of the call, while a failed record was
    // only traced.
    return lock.release(vpKFSetDerivedConstants(&kf));
}

int vpFLGetDistPerPulse(FL* pFL, uint16_t ui16Wheel, int32_t* pi32Dpp, int16_t* pi16Level, int16_t* pi16Count)
{
    if (!vpIsFL(pFL)) {
        return badFL(pFL);
    }
    utErrList_o* hErr = pFL->utilities.hErrList;
    if (pi32Dpp == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, "pDistPerPulse");
    }
    if (pi16Level == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, "pLearnLevel");
    }
    UtSemGuard lock(pFL->utilities.hSem, hErr);
    if (lock.failed()) {
        return lock.code();
    }
    // This test runs under the lock, so its error has to leave through release, unlike the null
    // tests above.
    if (ui16Wheel >= kWheels) {
        return lock.release(VP_ERR_FAIL(hErr, VP_ERR_VALUE, kTxtWheel));
    }
    const VPSpeedFilterState_t& wheel = pFL->kf.aWheels[ui16Wheel];
    *pi32Dpp = vpRoundHalfAway(wheel.dDpp * 1000.0);
    *pi16Level = wheel.i16LearnLevel;
    // The learn count is optional and is skipped for a null pointer.
    if (pi16Count != nullptr) {
        *pi16Count = wheel.i16LearnCount;
    }
    return lock.release(0);
}

int FL::resetLearningValues()
{
    // The record is written before the reset, and a failure to write it does not stop the reset.
    const int iRecord = vpFLRecordLearningReset(this);
    if (iRecord < 0) {
        (void)VP_ERR_TRACE(utilities.hErrList, iRecord, nullptr);
    }
    (void)vpKFResetLearnedState(&kf);
    // The result is 1 even when the record or the reset reports an error, so callers cannot use it
    // to detect a failure.
    return 1;
}
