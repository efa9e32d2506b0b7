// CandidateLaneData: the text forms of the lane data in the lane-matching logs.
#include "sdlm/CandidateLaneData.h"

#include <ostream>

// Leaves the last parenthesis open and the unit off, so the caller must finish the field.
void printLaneFields(std::ostream& out, const CandidateLaneData& data)
{
    // A StartToEnd other than 1 prints as 0, so 2 gives 0. The uint8_t fields are widened because
    // a stream would write them as characters; kNoLane thus shows as 255.
    out << "| (LaneGroupId: " << data.LaneGroupId << ") | (StartToEnd: " << (data.StartToEnd == 1 ? 1 : 0)
        << ") | ( LaneIndex: " << static_cast<unsigned>(data.LaneIndex)
        << " ) | (NumberOfLanes: " << static_cast<unsigned>(data.NumberOfLanes)
        << " ) | (DistTravelledOnLane: " << data.DistTravelledOnLane.getCount()
        << " cm) | (DistTravelledOnLink: " << data.DistTravelledOnLink.getCount();
}

void printConsistencyLine(std::ostream& out, const char* pszPrefix, const CandidateLaneData& data,
                          bool bFeatureReferenced)
{
    out << pszPrefix << data.roadFeatureId << " | ((lat, lon : " << data.position.getLatitudeInDegrees() << ", "
        << data.position.getLongitudeInDegrees() << " ) | (Heading: " << data.Heading.getCount() / 1000 << " ) | ";
    printLaneFields(out, data);
    // Starts with the unit and the parenthesis that printLaneFields() left open.
    out << "cm) | FeatureReferenced : " << (bFeatureReferenced ? 1 : 0) << " ).";
}
