// SdLaneElement: geometry from a range, and the element of a map boundary entry.
#include "sdlm/lanemodel/SdLaneElement.h"

// Turns a stretch and a map boundary entry into one lane element. makeSdLaneElement calls
// setGeometry for positions and distances, then takes type, codes and range record from the entry.
void SdLaneElement::setGeometry(const SdLaneRange& range)
{
    m_StartPosition = range.startPosition;
    m_EndPosition = range.endPosition;
    m_StartDistance = range.startDistance;
    m_EndDistance = range.endDistance;
    m_Length = range.length;
    // The upper byte is dropped: 0x0103 is stored as 3.
    m_RangeKind = static_cast<uint8_t>(range.firstIndex & 0xFFu);
}

SdLaneElement makeSdLaneElement(const zel::nav::middleware::interface::types::lane::BoundaryElementInfo& entry,
                                const SdLaneRange& range)
{
    SdLaneElement element;
    element.setGeometry(range);
    // The numbering crosses over here: flag2 becomes code A and flag1 becomes code B.
    element.setCodeA(entry.flag2);
    element.setCodeB(entry.flag1);
    element.setType(entry.boundaryType);
    SdLaneRangeRecord record;
    record.kind = static_cast<uint8_t>(entry.rangeKind);
    record.start = entry.rangeStart;
    record.end = entry.rangeEnd;
    element.setRangeRecord(record);
    return element;
}
