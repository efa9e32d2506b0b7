// The process-wide candidate evaluators and their common reset.
#pragma once

#include "zel/pos/vp/pl/elevatedroadeval.h"
#include "zel/pos/vp/pl/maperroreval.h"
#include "zel/pos/vp/pl/slopedataeval.h"

/// One of each for the whole process, built in this order at static initialisation.
ElevatedRoadEval& vpPLElevatedRoadEval();
SlopeDataEval& vpPLSlopeDataEval();
MapErrorStateEval& vpPLMapErrorStateEval();
MapErrorEval& vpPLMapErrorEval();

/// Resets the elevated-road, slope, map-error state and map-error evaluators, in this order.
void vpPLResetEvaluators();
