// GPS reorder: without its GNSS comparison the list keeps its order.
#include "zel/pos/vp/pl/vpgpsreorder.h"

void VPGPSReorder::reset()
{
    m_LastSegment = VPDBId();
    m_i16LastSuperSegment = 0;
    m_bSwapPending = false;
}

int32_t VPGPSReorder::checkAndReorderCandidatesByGPS(PLSeg*, utList_o*, const GPSDOPMsg_t*)
{
    return 0;
}
