// Two-point control: grows the count by a share while the measured value is below its target,
// shrinks it by another share above, and leaves it inside the dead band.
#pragma once

#include "IControlLoop.h"

namespace goc::misc {

class BangBangControlLoop : public IControlLoop {
public:
    /// The library's own constants: no dead band, up by a tenth, down by a half.
    BangBangControlLoop() : BangBangControlLoop(0.0, 0.1, 0.5) {}
    BangBangControlLoop(double deadBand, double upGain, double downGain)
        : deadBand(deadBand), upGain(upGain), downGain(downGain)
    {
    }

    /// 0 inside the dead band; floor(n * up gain) below the target; -floor(n * down gain) above.
    std::int32_t step(std::int32_t n, double measured, double target) const override;

private:
    double deadBand;
    double upGain;
    double downGain;
};

}  // namespace goc::misc
