// The speed-filter state: distance-per-pulse (DPP) learning of one pulse sensor.
#pragma once

#include <cstdint>

constexpr int VP_SPEED_LEARN_LEVELS = 5;
constexpr int VP_SPEED_FILTER_SLOTS = 5;

/// Learn-window sizes by learn level.
struct VPLearnWindows_t {
    int16_t ai16Size[VP_SPEED_LEARN_LEVELS];
};

/// The process-wide learn-window table (10, 50, 100, 200, 500).
const VPLearnWindows_t& vpSpeedLearnWindows();

struct VPSpeedFilterState_t {
    double dDpp;                ///< cm per pulse
    double dDppVariance;        ///< -1 unknown
    double dRelChange;          ///< last relative DPP correction of the change check
    uint32_t ui32NewestTime;    ///< of the last valid pulse message
    uint32_t ui32PrevTime;      ///< the newest one before it
    uint32_t ui32Reserved;      ///< kept by vpSpeedFilterInit
    int32_t i32LastPulses;
    int32_t i32PulseSum;
    int32_t i32PulsesSinceLearn;
    int32_t i32MsgCount;
    int16_t i16LearnLevel;      ///< 0 to 4
    int16_t i16LearnCount;
    uint8_t ui8NewPulses;
    int32_t i32SlotIndex;
    double adSlotMean[VP_SPEED_FILTER_SLOTS];
    int32_t ai32SlotCount[VP_SPEED_FILTER_SLOTS];
    double dChangeAcc;
    int16_t i16ChangeCount;
};

/// Clears the whole state.
void vpFilterStateInit(VPSpeedFilterState_t* pState);
/// DPP 0, variance -1, all else 0 except the reserved word.
void vpSpeedFilterInit(VPSpeedFilterState_t* pState);
/// One more sample in the learn window; the level climbs when the window is full.
void vpSpeedFilterAdvanceLearnStep(VPSpeedFilterState_t* pState, const VPLearnWindows_t& windows);
/// Takes the learned DPP state of a record (DPP, variance, learn level and count, slots, change
/// check) and keeps the target's pulse bookkeeping (times, pulse counts, message count, new flag).
void vpSpeedFilterTakeLearned(VPSpeedFilterState_t* pTarget, const VPSpeedFilterState_t* pSource);
/// Learns the DPP from a distance over the pulses since learning; rejects s > 120 cm per pulse.
void vpSpeedFilterUpdate(VPSpeedFilterState_t* pState, double dDistance);
/// The variance vpSpeedFilterUpdate would give for a sample of s cm per pulse; 0 for s outside (0, 120].
double vpSpeedFilterPredictVariance(const VPSpeedFilterState_t* pState, double dSample);
/// Whether vpSpeedFilterUpdateDpp takes a distance over p pulses (a finite s below 120 cm per pulse).
bool vpSpeedFilterAccepts(double dDistance, int32_t i32Pulses);
/// Learns the DPP from a distance over p pulses; 1 when a 10-sample slot was completed.
int vpSpeedFilterUpdateDpp(VPSpeedFilterState_t* pState, double dDistance, int32_t i32Pulses,
                           const VPLearnWindows_t& windows);
/// Collects 100 samples close to the DPP and corrects the DPP towards their mean.
void vpSpeedFilterCheckChange(VPSpeedFilterState_t* pState, const VPLearnWindows_t& windows, double dSample);
