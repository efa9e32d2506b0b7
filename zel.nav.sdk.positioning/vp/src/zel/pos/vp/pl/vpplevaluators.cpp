// The process-wide candidate evaluators.
#include "zel/pos/vp/pl/vpplevaluators.h"

namespace {

ElevatedRoadEval g_ElevatedRoadEval;
SlopeDataEval g_SlopeDataEval;
MapErrorStateEval g_MapErrorStateEval;
MapErrorEval g_MapErrorEval;

}  // namespace

ElevatedRoadEval& vpPLElevatedRoadEval()
{
    return g_ElevatedRoadEval;
}

SlopeDataEval& vpPLSlopeDataEval()
{
    return g_SlopeDataEval;
}

MapErrorStateEval& vpPLMapErrorStateEval()
{
    return g_MapErrorStateEval;
}

MapErrorEval& vpPLMapErrorEval()
{
    return g_MapErrorEval;
}

void vpPLResetEvaluators()
{
    g_ElevatedRoadEval.reset();
    g_SlopeDataEval.reset();
    g_MapErrorStateEval.reset();
    g_MapErrorEval.reset();
}
