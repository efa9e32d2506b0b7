// KFAVScale_t: the filter's angular-velocity scale learning values beside the scale itself
// (the process-wide VPFL_AVSCALEFACTOR): its variance, learn state, the values kept while a
// learning runs, the scale normalisation and the AV0 learn status.
#pragma once

#include <cstdint>

/// AV learn states 0, 1, 2 and 4 are settled; 3 and every state above 4 mean a learning runs.
constexpr int32_t KF_AV_LEARN_RUNNING = 3;

struct KFAVScale_t {
    double dVariance = 0.0;
    int32_t i32LearnState = 0;
    double dPrevScale = 0.0;
    double dPrevVariance = 0.0;
    int16_t i16Normalisation = 0;
    int32_t i32AV0LearnStatus = 0;
    /// The last played AV scale record: current scale, its variance, new scale, its variance.
    double adRecorded[4] = {};
};

/// The learn state lets the scale be changed.
inline bool vpKFAVLearnSettled(int32_t i32State)
{
    return i32State >= 0 && i32State <= 4 && i32State != KF_AV_LEARN_RUNNING;
}
