// The process-wide candidate evaluators: one set of the four, built in a fixed order at static
// initialisation and torn down in the reverse order at exit, and their common reset.
#pragma once

#include "zel/pos/vp/pl/elevatedroadeval.h"
#include "zel/pos/vp/pl/maperroreval.h"
#include "zel/pos/vp/pl/slopedataeval.h"

/// The four evaluators in the order of their construction and reset; members are destroyed in
/// the reverse order.
template <class Elevated, class Slope, class MapErrorState, class MapError>
struct VPPLEvaluatorSet {
    Elevated elevated;
    Slope slope;
    MapErrorState mapErrorState;
    MapError mapError;

    void reset()
    {
        elevated.reset();
        slope.reset();
        mapErrorState.reset();
        mapError.reset();
    }
};

using VPPLEvaluators = VPPLEvaluatorSet<ElevatedRoadEval, SlopeDataEval, MapErrorStateEval, MapErrorEval>;

/// The process's set.
VPPLEvaluators& vpPLEvaluators();
ElevatedRoadEval& vpPLElevatedRoadEval();
SlopeDataEval& vpPLSlopeDataEval();
MapErrorStateEval& vpPLMapErrorStateEval();
MapErrorEval& vpPLMapErrorEval();

/// Resets the elevated-road, slope, map-error state and map-error evaluators, in this order.
void vpPLResetEvaluators();
