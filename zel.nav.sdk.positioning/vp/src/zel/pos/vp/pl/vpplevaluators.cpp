// The process-wide candidate evaluators and the step that runs them.
#include "zel/pos/vp/pl/vpplevaluators.h"

#include "zel/pos/vp/pl/vpplevaluatorrun.h"

const char* const VPPL_TXT_NO_CANDIDATES = "hPOCandidates is NULL";
const char* const VPPL_TXT_LIST_SIZE = "utListSize Failed";
const char* const VPPL_TXT_MAP_ERROR_UPDATE = "candidate update based on turn angle failed";
const char* const VPPL_TXT_GPS_REORDER = "checkAndReorderCandidatesByGPS failed";
const char* const VPPL_TXT_HEIGHT_EVALUATORS = "Candidates update slot prob by height failed";

namespace {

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

int vpPLRunEvaluators(PL* pPL)
{
    return vpPLRunEvaluatorsOf(g_Evaluators, pPL);
}
