// PLOutCandidate: the empty entry of the candidate list.
#include "zel/pos/vp/vpplout.h"

#include "zel/pos/vp/vpgeometry.h"

void vpPLOutCandidateInit(PLOutCandidate* pCandidate)
{
    pCandidate->state = 0;
    pCandidate->travelValue = 2;
    pCandidate->segmentID = VPDBId();
    pCandidate->position[0] = pCandidate->position[1] = 0;
    pCandidate->outputPosition[0] = pCandidate->outputPosition[1] = 0;
    pCandidate->DistFromLeftNode = VP_INVALID_VALUE;
    pCandidate->HeadingFromSegment = VP_INVALID_VALUE;
    pCandidate->HeadingFromFL = VP_INVALID_VALUE;
    pCandidate->speedFromFL = VP_INVALID_VALUE;
    pCandidate->DistanceFromFL = VP_INVALID_VALUE;
    pCandidate->distToSegmentEnd = VP_INVALID_VALUE;
    pCandidate->distFromSegmentStart = VP_INVALID_VALUE;
    pCandidate->Direction = 2;
    pCandidate->Probability = -1;
    pCandidate->reverse = 0;
    pCandidate->segment = nullptr;
    pCandidate->slotKind = 0;
    pCandidate->spare = 0;
    pCandidate->drPosValid = 0;
}
