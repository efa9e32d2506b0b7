// The positioning tool's learned values: distance per wheel pulse and the angular-velocity scale.
#include "veskcore/positioning/PositioningTool.h"

#include <algorithm>
#include <cstdio>

#include "veskcore/positioning/Error.h"
#include "zel/pos/vp/vpfllearned.h"

namespace veskcore {

namespace {

// Gives access to what the fusion layer has learned about wheel pulses and the angular-velocity
// scale. Reading the centre wheel falls back to the side wheels while it is unlearned, and that
// same unlearned state is the condition for setting a scale factor. The factor travels to the
// engine as a text parameter, whereas setAVScale hands its numbers straight to the fusion layer.
constexpr ReportSite kDistPerPulseFailed{16, 760};
constexpr ReportSite kScaleFactorRefused{24, 805};

constexpr Uint16 kCentreWheel = 0;
constexpr Uint16 kLeftWheel = 1;
constexpr Uint16 kRightWheel = 2;
const char* const kFLName = "VP FL";
const char* const kScaleFactorParameter = "VPFL_AVSCALEFACTOR";
/// "%f" of the factor, at most 15 characters.
constexpr std::size_t kFactorTextSize = 16;

}  // namespace

void PositioningTool::getDistPerPulse(Uint16 wheel, Sint32* pDistPerPulse, std::int16_t* pLevel, std::int16_t* pCount)
{
    if (pDistPerPulse == nullptr || pLevel == nullptr || pCount == nullptr || m_pFL == nullptr) {
        return;
    }
    const int result = vpFLGetDistPerPulse(m_pFL, wheel, pDistPerPulse, pLevel, pCount);
    if (result < 0) {
        // The signature has no error to fill, so the failure goes to report through a local one
        // that is then dropped.
        Error unread;
        report(&unread, kDistPerPulseFailed, result);
        return;
    }
    if (wheel != kCentreWheel || *pLevel != 0) {
        return;
    }
    // An unlearned centre wheel: the side wheels, a learned one preferred.
    Sint32 dpp[2] = {};
    std::int16_t level[2] = {};
    std::int16_t count[2] = {};
    if (vpFLGetDistPerPulse(m_pFL, kLeftWheel, &dpp[0], &level[0], &count[0]) < 0 ||
        vpFLGetDistPerPulse(m_pFL, kRightWheel, &dpp[1], &level[1], &count[1]) < 0) {
        return;
    }
    const bool leftLearned = level[0] != 0;
    const bool rightLearned = level[1] != 0;
    // With only the left wheel learned, 400 and 380 give 400; with both or neither learned they
    // give the mean, 390. Level and count are the larger of the two sides.
    if (leftLearned != rightLearned) {
        *pDistPerPulse = leftLearned ? dpp[0] : dpp[1];
    } else {
        *pDistPerPulse = (dpp[0] + dpp[1]) >> 1;
    }
    *pLevel = std::max(level[0], level[1]);
    *pCount = std::max(count[0], count[1]);
}

void PositioningTool::setAVScaleFactor(Error* pError, double factor)
{
    if (m_pFL == nullptr) {
        return;
    }
    Sint32 dpp = 0;
    std::int16_t level = 0;
    std::int16_t count = 0;
    const int read = vpFLGetDistPerPulse(m_pFL, kCentreWheel, &dpp, &level, &count);
    // A failed read refuses the factor just as a learned wheel does; read is negative only in the
    // first case.
    if (read < 0 || level > 0) {
        report(pError, kScaleFactorRefused, read);  // only while the distance per pulse is unlearned
        return;
    }
    char text[kFactorTextSize];
    // A factor of 1.05 becomes "1.050000"; longer text is cut to fit the buffer.
    std::snprintf(text, sizeof text, "%f", factor);
    VeskSimpleMutexLocker lock(m_EngineMutex);
    const int result = vpSysSetObjectStringParam(m_pSystem.get(), kFLName, kScaleFactorParameter, text);
    if (result < 0) {
        report(pError, kScaleFactorRefused, result);
    }
}

int PositioningTool::setAVScale(Sint32 learnState, double scale, double variance)
{
    if (m_pFL == nullptr) {
        return -1;
    }
    return vpFLSetAVScaleFixed(m_pFL, &scale, &variance, learnState);
}

}  // namespace veskcore
