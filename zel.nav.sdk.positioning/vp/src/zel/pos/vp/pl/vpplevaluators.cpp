// The process-wide candidate evaluators.
#include "zel/pos/vp/pl/vpplevaluators.h"

namespace {

// Holds one evaluator set with internal linkage and hands out references to it or to its parts, so
// a reset here shows through references taken earlier.
VPPLEvaluators g_Evaluators;

}  // namespace

VPPLEvaluators& vpPLEvaluators()
{
    return g_Evaluators;
}

ElevatedRoadEval& vpPLElevatedRoadEval()
{
    return g_Evaluators.elevated;
}

SlopeDataEval& vpPLSlopeDataEval()
{
    return g_Evaluators.slope;
}

MapErrorStateEval& vpPLMapErrorStateEval()
{
    return g_Evaluators.mapErrorState;
}

MapErrorEval& vpPLMapErrorEval()
{
    return g_Evaluators.mapError;
}

void vpPLResetEvaluators()
{
    g_Evaluators.reset();
}
