// The bounds of the Levenberg-Marquardt damping scale, the clamped diagonal of the Hessian.
#pragma once

namespace goc::graph {

// A row without information is still damped (by `min`), and an overflowing one does not turn the
// damped system into infinities (it is damped by `max` at most).
struct DampingBounds {
    double min = 1e-6;
    double max = 1e32;
};

}  // namespace goc::graph
