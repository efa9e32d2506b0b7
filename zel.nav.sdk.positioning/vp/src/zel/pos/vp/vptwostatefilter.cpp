// TwoStateFilter: prediction and the gated correction.
#include "zel/pos/vp/vptwostatefilter.h"
#include "zel/pos/vp/geometry/vpgeometry.h"

#include <cmath>
#include <cstring>

namespace {

// Tracks a level and its rate of change from noisy level measurements with a two-state Kalman
// filter. The first step with a positive dt takes the measurement as the level; later steps run
// predict and then correct, which share xPred and Ppred through the members. Large positive
// residuals are held off by a gate for a limited number of steps in a row. The getters deliver a
// state with its variance once the filter has started.
constexpr double kInitialRate = -0.001;

using Mat = double[2][2];

void multiply(const Mat a, const Mat b, Mat out)
{
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j];
        }
    }
}

void assign(Mat out, double m00, double m01, double m10, double m11)
{
    out[0][0] = m00;
    out[0][1] = m01;
    out[1][0] = m10;
    out[1][1] = m11;
}

}  // namespace

TwoStateFilter::TwoStateFilter()
{
    // Clears the state, counters and work matrices first; the defaults below must follow it or
    // they would be wiped.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    assign(Q, 1.0, 0.0, 0.0, 1e-8);
    assign(P, 15000.0, 0.0, 0.0, 1e-5);
    H[0] = 1.0;
    dGateFactor = 5.0;
    ui16RejectionLimit = 1;
}

void TwoStateFilter::setProcessNoise(double q00, double q01, double q10, double q11)
{
    assign(Q, q00, q01, q10, q11);
}

void TwoStateFilter::setCovariance(double p00, double p01, double p10, double p11)
{
    assign(P, p00, p01, p10, p11);
}

void TwoStateFilter::setGate(double dFactor, uint16_t ui16Limit)
{
    dGateFactor = dFactor;
    ui16RejectionLimit = ui16Limit;
}

void TwoStateFilter::step(uint32_t /*ui32Time*/, double dt, double dZ, double /*dUnused*/, double r)
{
    R = r;
    z = dZ;
    if (ui8Initialised == 0) {
        // Until a positive dt arrives the measurement is not used. Starting leaves P as the
        // constructor or setCovariance set it, and the first prediction comes with the next step.
        if (dt > 0.0) {
            ui8Initialised = 1;
            x[0] = dZ;
            x[1] = kInitialRate;
        }
        return;
    }
    predict(dt);
    correct();
}

void TwoStateFilter::predict(double dt)
{
    assign(F, 1.0, dt, 0.0, 1.0);
    assign(Ft, 1.0, 0.0, dt, 1.0);
    xPred[0] = x[0] + dt * x[1];
    xPred[1] = x[1];
    // Computes F * P * Ft + Q. With the default P and Q and dt = 1, the level variance becomes
    // 15000 + 0.00001 + 1 = 15001.00001.
    multiply(F, P, W1);
    multiply(W1, Ft, W2);
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            Ppred[i][j] = W2[i][j] + Q[i][j];
        }
    }
}

void TwoStateFilter::correct()
{
    const double s = Ppred[0][0] + R;
    const bool bNoGain = std::fabs(s) <= VP_DBL_EPSILON;
    if (!bNoGain) {
        y = z - xPred[0];
        K[0] = Ppred[0][0] / s;
        K[1] = Ppred[1][0] / s;
    }
    // The threshold uses the measurement noise R, not s: with R = 4 and factor 5, a residual of 10
    // or more is rejected. With limit 1 one such measurement is skipped and the next is accepted
    // whatever its size; limit 0 turns the gate off.
    const bool bRejected = !bNoGain && y >= dGateFactor * std::sqrt(R) && ui16Rejections < ui16RejectionLimit;
    if (bNoGain || bRejected) {
        if (bRejected) {
            ++ui16Rejections;
        }
        // Without a correction the prediction becomes the new state, so the uncertainty added by
        // predict is kept. A vanishing s leaves the rejection count as it is.
        std::memcpy(P, Ppred, sizeof P);
        std::memcpy(x, xPred, sizeof x);
        return;
    }
    ui16Rejections = 0;
    Ky[0] = K[0] * y;
    Ky[1] = K[1] * y;
    x[0] = xPred[0] + Ky[0];
    x[1] = xPred[1] + Ky[1];
    // This is I - K * H for H = {1, 0}. With Ppred[0][0] = 3 and R = 1, K[0] is 0.75 and the level
    // variance drops to 0.25 * 3 = 0.75.
    assign(IKH, 1.0 - K[0], 0.0, -K[1], 1.0);
    multiply(IKH, Ppred, P);
}

bool TwoStateFilter::getLevel(double& dLevel, double& dVariance) const
{
    // Before the start the outputs are left untouched, so callers must check the result before
    // using them.
    if (ui8Initialised != 0) {
        dLevel = x[0];
        dVariance = P[0][0];
    }
    return ui8Initialised != 0;
}

bool TwoStateFilter::getRate(double& dRate, double& dVariance) const
{
    if (ui8Initialised != 0) {
        dRate = x[1];
        dVariance = P[1][1];
    }
    return ui8Initialised != 0;
}
