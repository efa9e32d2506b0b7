// ScalarFilter: a one-state filter of a value and its variance.
#pragma once

#include <cstdint>

class ScalarFilter {
public:
    /// The first call initialises with z and s² (s a standard deviation); later calls filter.
    /// Answers whether the filter was initialised before the call; false when a result that is
    /// not a finite number was refused (nothing changes).
    bool update(double z, double s);
    /// As update, with the gain capped at dCap.
    bool updateCapped(double z, double s, double dCap);
    void reset() { *this = ScalarFilter(); }

    bool isInitialised() const { return ui8Initialised != 0; }
    double getValue() const { return dValue; }
    double getVariance() const { return dVariance; }

    double dValue = 0.0;
    double dVariance = 0.0;
    uint8_t ui8Initialised = 0;
    double dFirstMeasurement = 0.0;
    double dFirstStd = 0.0;

private:
    bool filter(double z, double s, double dCap);
};
