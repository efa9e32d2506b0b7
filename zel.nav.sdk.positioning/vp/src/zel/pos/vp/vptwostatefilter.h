// TwoStateFilter: a Kalman filter of a level and its rate with a one-sided innovation gate.
#pragma once

#include <cstdint>

class TwoStateFilter {
public:
    TwoStateFilter();

    void setProcessNoise(double q00, double q01, double q10, double q11);
    void setCovariance(double p00, double p01, double p10, double p11);
    void setGate(double dGateFactor, uint16_t ui16RejectionLimit);
    /// One measurement z of variance r after dt; the first step with dt > 0 initialises.
    void step(uint32_t ui32Time, double dt, double z, double dUnused, double r);
    void predict(double dt);
    void correct();
    /// Level and its variance; false while not initialised.
    bool getLevel(double& dLevel, double& dVariance) const;
    /// Rate and its variance; false while not initialised.
    bool getRate(double& dRate, double& dVariance) const;
    bool isInitialised() const { return ui8Initialised != 0; }

    double F[2][2];
    double Ft[2][2];
    double Q[2][2];
    double Ppred[2][2];
    double P[2][2];
    double R;
    double H[2];
    double K[2];
    double W1[2][2];
    double W2[2][2];
    double IKH[2][2];
    double xPred[2];
    double x[2];  ///< level, rate
    double z;
    double y;
    double Ky[2];
    uint16_t ui16Rejections;
    double dGateFactor;
    uint16_t ui16RejectionLimit;
    uint8_t ui8Initialised;
};
