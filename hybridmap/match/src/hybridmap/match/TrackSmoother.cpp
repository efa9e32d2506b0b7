#include "hybridmap/match/TrackSmoother.h"

#include <algorithm>
#include <cstddef>

namespace hybridmap::match {

namespace {

/// What the filter knows before the first fix: its position not at all, its velocity within a few
/// hundred km/h.
constexpr double kUnknownPositionVariance = 1e12;
constexpr double kUnknownVelocityVariance = 1e4;

/// Position and velocity with their covariance (symmetric: pv is both off-diagonal terms).
struct State {
    double p = 0;
    double v = 0;
    double pp = 0;
    double pv = 0;
    double vv = 0;
};

/// The state `dt` seconds on: the velocity carried, the covariance grown by the acceleration.
State predict(const State& x, double dt, double q)
{
    State y;
    y.p = x.p + dt * x.v;
    y.v = x.v;
    y.pp = x.pp + 2 * dt * x.pv + dt * dt * x.vv + q * dt * dt * dt / 3;
    y.pv = x.pv + dt * x.vv + q * dt * dt / 2;
    y.vv = x.vv + q * dt;
    return y;
}

/// The state after a measurement `z` of variance `r` of its position, or `ofVelocity` of its
/// velocity.
State update(const State& x, double z, double r, bool ofVelocity)
{
    // The covariance of the state with the measured component, and that component's variance.
    const double withP = ofVelocity ? x.pv : x.pp;
    const double withV = ofVelocity ? x.vv : x.pv;
    const double s = (ofVelocity ? x.vv : x.pp) + r;
    const double kp = withP / s;
    const double kv = withV / s;
    const double innovation = z - (ofVelocity ? x.v : x.p);
    State f;
    f.p = x.p + kp * innovation;
    f.v = x.v + kv * innovation;
    f.pp = x.pp - kp * withP;
    f.pv = x.pv - kp * withV;
    f.vv = x.vv - kv * withV;
    return f;
}

/// The filtered state `f` corrected by the smoothed state `s` of the next fix, whose prediction
/// from `f` was `y`, `dt` seconds on: f + C (s - y), covariance Pf + C (Ps - Py) C' with the gain
/// C = Pf F' inverse(Py).
State smoothBack(const State& f, const State& y, const State& s, double dt)
{
    const double det = y.pp * y.vv - y.pv * y.pv;
    if (!(det > 0)) {
        return f;
    }
    // Pf F', F = [1 dt; 0 1].
    const double a00 = f.pp + dt * f.pv;
    const double a01 = f.pv;
    const double a10 = f.pv + dt * f.vv;
    const double a11 = f.vv;
    const double i00 = y.vv / det;
    const double i01 = -y.pv / det;
    const double i11 = y.pp / det;
    const double c00 = a00 * i00 + a01 * i01;
    const double c01 = a00 * i01 + a01 * i11;
    const double c10 = a10 * i00 + a11 * i01;
    const double c11 = a10 * i01 + a11 * i11;
    const double dp = s.p - y.p;
    const double dv = s.v - y.v;
    const double epp = s.pp - y.pp;
    const double epv = s.pv - y.pv;
    const double evv = s.vv - y.vv;
    const double e00 = c00 * epp + c01 * epv;
    const double e01 = c00 * epv + c01 * evv;
    const double e10 = c10 * epp + c11 * epv;
    const double e11 = c10 * epv + c11 * evv;
    State out;
    out.p = f.p + c00 * dp + c01 * dv;
    out.v = f.v + c10 * dp + c11 * dv;
    out.pp = f.pp + e00 * c00 + e01 * c01;
    out.pv = f.pv + e00 * c10 + e01 * c11;
    out.vv = f.vv + e10 * c10 + e11 * c11;
    return out;
}

}  // namespace

std::vector<SmoothedAxis> smoothMeasuredAxis(const std::vector<double>& timesS,
                                             const std::vector<AxisMeasurement>& measured,
                                             double accelerationDensity)
{
    const std::size_t n = std::min(timesS.size(), measured.size());
    std::vector<SmoothedAxis> out(n);
    if (n == 0) {
        return out;
    }
    const auto step = [&](std::size_t k) { return std::max(timesS[k + 1] - timesS[k], 0.0); };
    std::vector<State> predicted(n);
    std::vector<State> filtered(n);
    State x;
    const auto firstPlaced = std::find_if(measured.begin(), measured.begin() + static_cast<std::ptrdiff_t>(n),
                                          [](const AxisMeasurement& m) { return m.positionVariance >= 0; });
    x.p = firstPlaced != measured.begin() + static_cast<std::ptrdiff_t>(n) ? firstPlaced->positionM : 0.0;
    x.pp = kUnknownPositionVariance;
    x.vv = kUnknownVelocityVariance;
    for (std::size_t k = 0; k < n; ++k) {
        if (k > 0) {
            x = predict(x, step(k - 1), accelerationDensity);
        }
        predicted[k] = x;
        if (measured[k].positionVariance >= 0) {
            x = update(x, measured[k].positionM, measured[k].positionVariance, false);
        }
        if (measured[k].velocityVariance >= 0) {
            x = update(x, measured[k].velocityMps, measured[k].velocityVariance, true);
        }
        filtered[k] = x;
    }
    State smoothed = filtered[n - 1];
    for (std::size_t k = n; k-- > 0;) {
        if (k + 1 < n) {
            smoothed = smoothBack(filtered[k], predicted[k + 1], smoothed, step(k));
        }
        out[k] = {smoothed.p, smoothed.pp, smoothed.v, smoothed.vv};
    }
    return out;
}

std::vector<SmoothedAxis> smoothAxis(const std::vector<double>& timesS, const std::vector<double>& positionsM,
                                     double scatterM, double accelerationDensity)
{
    std::vector<AxisMeasurement> measured(std::min(timesS.size(), positionsM.size()));
    for (std::size_t k = 0; k < measured.size(); ++k) {
        measured[k].positionM = positionsM[k];
        measured[k].positionVariance = scatterM * scatterM;
    }
    return smoothMeasuredAxis(timesS, measured, accelerationDensity);
}

}  // namespace hybridmap::match
