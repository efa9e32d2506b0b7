// SdLaneGroup: initialisation, reset and the usable lane types.
#include "sdlm/lanemodel/SdLaneGroup.h"

// Decides which lane type records are usable and returns a lane to its starting values.
bool isUsableRangeType(const SdLaneTypeRecord& record)
{
    return record[0] == 0 || record[0] == SdLaneGroup::kFillerTypeCode;
}

void SdLaneGroup::init()
{
    m_ConnectedIds.clear();
    m_FirstElements.clear();
    m_SecondElements.clear();
    m_NumLanes = 0;
    m_RangeType = SdLaneTypeRecord{};
    m_RangeType[0] = kFillerTypeCode;
    // Runs last, so the lane count ends at 5, not at the 0 set above.
    reset();
}

void SdLaneGroup::reset()
{
    m_Source = 0;
    m_Id = 0;
    m_ConnectedIds.clear();
    m_FirstElements.clear();
    m_SecondElements.clear();
    m_NumLanes = kResetNumLanes;
    m_Value = 0.0;
}
