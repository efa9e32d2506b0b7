#include "app/HeldHeading.h"

#include <cmath>

namespace {

constexpr float kKmhPerMps = 3.6f;
constexpr float kTurnDeg = 180.0f;
constexpr float kCircleDeg = 360.0f;

}  // namespace

void HeldHeading::update(float courseDeg, float speedMps, float direction)
{
    if (!(std::fabs(speedMps * kKmhPerMps) >= kMinSpeedKmh)) {
        return;
    }
    m_degrees = direction >= 0.0f ? courseDeg : static_cast<float>(std::fmod(courseDeg + kTurnDeg, kCircleDeg));
}
