// Candidate: the copy of the engine record, the equality and the conversions.
#include "veskcore/positioning/Candidate.h"

#include <algorithm>

namespace veskcore {

namespace {

/// 1e-7 degree to middleware units (360/2^32 degree).
constexpr Sint64 kGeoUnitsPerFixed = 1193046471;
// Nine decimals of the ratio in integers: one 1e-7 degree is 1.193046471 middleware units.
constexpr Sint64 kFixedScale = 1000000000;
constexpr double kMilliDegreesPerDegree = 1000.0;

Sint32 toGeoUnits(Sint32 value)
{
    // The product needs 64 bits: 180 degrees is 1800000000 * 1193046471, about 2.1e18. Divided by
    // the scale it is 2147483647.8, and truncation brings that to 2147483647, the largest value
    // the result can hold.
    return static_cast<Sint32>(Sint64{value} * kGeoUnitsPerFixed / kFixedScale);
}

// Folds zero and every negative value into the one invalid mark, so that operator== treats all
// invalid probabilities as equal.
Sint32 validProbability(Sint32 probability)
{
    return probability > 0 ? probability : Candidate::kInvalidProbability;
}

}  // namespace

Candidate::Candidate()
{
    m_Age.start();
}

// The engine position holds longitude first. Time stamp, lane data and both flags are not taken
// from the record; they keep their defaults until their setters are called.
Candidate::Candidate(const VPCandidate& engine)
    : m_Longitude(engine.position[0]),
      m_Latitude(engine.position[1]),
      m_OnRoad(engine.state),
      m_Heading(engine.HeadingFromFL),
      m_Speed(engine.speedFromFL),
      m_DistanceFromFL(engine.DistanceFromFL),
      m_Probability(validProbability(engine.Probability)),
      m_Kind(engine.travelValue),
      m_Link(engine.segmentID),
      m_DistFromLinkStart(engine.DistFromLeftNode),
      m_Direction(engine.Direction),
      m_SegmentHeading(engine.HeadingFromSegment),
      m_bGeoPositionValid(engine.bGeoPositionValid),
      m_SlotKind(engine.slotKind),
      m_LinkLength(engine.segmentLength),
      m_Slot(engine.slot),
      m_StartToEnd(engine.segmentFlagA),
      m_SegmentValue(engine.segmentFlagB)
{
    m_Age.start();
}

// Clears only what marks the candidate as usable. Position, heading, speed, lane data and the
// running age keep their old values, so check the probability or link before reading them.
void Candidate::reset()
{
    m_TimeStamp = 0;
    m_Probability = kInvalidProbability;
    m_Link = VPDBId();
    m_bGeoPositionValid = 0;
    m_Flags[0] = 0;
    m_Flags[1] = 0;
}

// Time stamp, age, lane data, link length, slot values, geo position validity, travel direction
// flag, segment value and flag 0 are left out: candidates that differ only in these compare equal.
bool Candidate::operator==(const Candidate& other) const
{
    return this == &other ||
           (m_Longitude == other.m_Longitude && m_Latitude == other.m_Latitude && m_OnRoad == other.m_OnRoad &&
            m_Heading == other.m_Heading && m_Speed == other.m_Speed && m_DistanceFromFL == other.m_DistanceFromFL &&
            m_Probability == other.m_Probability && m_Kind == other.m_Kind &&
            m_DistFromLinkStart == other.m_DistFromLinkStart && m_Direction == other.m_Direction &&
            m_SegmentHeading == other.m_SegmentHeading && m_Link == other.m_Link && m_Flags[1] == other.m_Flags[1]);
}

zel::nav::middleware::interface::types::GeoPosition Candidate::getGeoPosition() const
{
    // The middleware type takes latitude first, the reverse of the engine's order.
    return zel::nav::middleware::interface::types::GeoPosition(toGeoUnits(m_Latitude), toGeoUnits(m_Longitude));
}

zel::nav::middleware::interface::types::routing::GlobalLinkId Candidate::getGlobalLinkId() const
{
    return m_Link.toGlobalLinkId();
}

double Candidate::getHeadingDegrees() const
{
    return m_Heading / kMilliDegreesPerDegree;
}

double Candidate::getSegmentHeadingDegrees() const
{
    return m_SegmentHeading / kMilliDegreesPerDegree;
}

void Candidate::setSegmentHeadingDegrees(double degrees)
{
    // The cast drops anything below a millidegree, toward zero.
    m_SegmentHeading = static_cast<Sint32>(degrees * kMilliDegreesPerDegree);
}

void Candidate::setProbability(Sint32 probability)
{
    m_Probability = validProbability(probability);
}

Sint32 Candidate::getDistanceOnLink(bool fromStart) const
{
    // Brings the distance into the link first: 130 on a link of 100 counts as 100.
    const Sint32 d = std::max(0, std::min(m_DistFromLinkStart, m_LinkLength));
    // The stored distance is used as it stands when the asked end and the link's direction flag
    // agree, otherwise its complement: 30 on a link of 100 gives 30 or 70.
    return fromStart == isStartToEnd() ? d : m_LinkLength - d;
}

}  // namespace veskcore
