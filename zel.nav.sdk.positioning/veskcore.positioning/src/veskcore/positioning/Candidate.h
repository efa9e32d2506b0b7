// One map-matched position candidate: the engine's candidate record in framework units (1e-7
// degree) with the lane-matching result of the best candidate.
#pragma once

#include "sdlm/CandidateLaneData.h"
#include "veskcore/positioning/VeskStopWatch.h"
#include "veskcore/positioning/VeskTypes.h"
#include "zel/nav/middleware/interface/types/geo/GeoPosition.h"
#include "zel/nav/middleware/interface/types/routing/GlobalLinkId.h"
#include "zel/pos/vp/vpplcand.h"

namespace veskcore {

class Candidate {
public:
    /// Marks a candidate that is not valid; every probability of 0 or below is stored as it.
    static constexpr Sint32 kInvalidProbability = -101;
    /// A heading or speed that is missing.
    static constexpr Sint32 kNoValue = -1000000;
    static constexpr Sint32 kOnRoad = 1;

    /// An invalid candidate without lane data.
    Candidate();
    /// The engine record (positions already in 1e-7 degree); the age starts now.
    explicit Candidate(const VPCandidate& engine);
    Candidate(const Candidate&) = default;
    Candidate& operator=(const Candidate&) = default;
    virtual ~Candidate() = default;

    void setLaneData(const CandidateLaneData& lane) { m_LaneData = lane; }
    const CandidateLaneData& getLaneData() const { return m_LaneData; }
    /// Time stamp 0, invalid probability and link, no geo position, both flags clear.
    void reset();

    /// The same position, state, link and measures (see the definition for the fields).
    bool operator==(const Candidate& other) const;
    bool operator!=(const Candidate& other) const { return !(*this == other); }

    Sint32 getTimeStamp() const { return m_TimeStamp; }
    void setTimeStamp(Sint32 timeStamp) { m_TimeStamp = timeStamp; }
    Sint32 getLatitude() const { return m_Latitude; }
    Sint32 getLongitude() const { return m_Longitude; }
    /// The position in middleware units, truncated toward zero.
    zel::nav::middleware::interface::types::GeoPosition getGeoPosition() const;
    zel::nav::middleware::interface::types::routing::GlobalLinkId getGlobalLinkId() const;
    const VPDBId& getLinkId() const { return m_Link; }
    Sint32 getOnRoadValue() const { return m_OnRoad; }
    bool isOnRoad() const { return m_OnRoad == kOnRoad; }
    /// Millidegrees; kNoValue when none.
    Sint32 getHeading() const { return m_Heading; }
    double getHeadingDegrees() const;
    double getSegmentHeadingDegrees() const;
    void setSegmentHeadingDegrees(double degrees);
    /// cm/s; kNoValue when none.
    Sint32 getSpeed() const { return m_Speed; }
    Sint32 getDistanceFromFL() const { return m_DistanceFromFL; }
    Sint32 getProbability() const { return m_Probability; }
    /// A value of 0 or below is stored as kInvalidProbability.
    void setProbability(Sint32 probability);
    Sint32 getKind() const { return m_Kind; }
    Sint32 getDirection() const { return m_Direction; }
    Sint32 getDistanceFromLinkStart() const { return m_DistFromLinkStart; }
    Sint32 getLinkLength() const { return m_LinkLength; }
    bool isGeoPositionValid() const { return m_bGeoPositionValid != 0; }
    bool isStartToEnd() const { return m_StartToEnd != 0; }
    std::uint8_t getSegmentValue() const { return m_SegmentValue; }
    /// The engine record's values this system only carries along.
    Sint32 getSlotKind() const { return m_SlotKind; }
    const PLSlot& getSlot() const { return m_Slot; }
    /// The distance from the link start or from its end, within [0, link length].
    Sint32 getDistanceOnLink(bool fromStart) const;
    /// Whole seconds since the candidate was taken.
    Sint64 getAgeSeconds() const { return m_Age.getElapsedSeconds(); }
    std::uint8_t getFlag(int index) const { return m_Flags[index & 1]; }
    void setFlag(int index, std::uint8_t value) { m_Flags[index & 1] = value; }

private:
    Sint32 m_TimeStamp = 0;
    VeskStopWatch m_Age;
    Sint32 m_Longitude = 0;
    Sint32 m_Latitude = 0;
    Sint32 m_OnRoad = 0;
    Sint32 m_Heading = kNoValue;
    Sint32 m_Speed = kNoValue;
    Sint32 m_DistanceFromFL = 0;
    Sint32 m_Probability = kInvalidProbability;
    Sint32 m_Kind = 0;
    VPDBId m_Link;
    Sint32 m_DistFromLinkStart = 0;
    Sint32 m_Direction = 0;
    Sint32 m_SegmentHeading = 0;
    std::uint8_t m_bGeoPositionValid = 0;
    Sint32 m_SlotKind = 0;
    Sint32 m_LinkLength = 0;
    PLSlot m_Slot;
    std::uint8_t m_StartToEnd = 1;
    std::uint8_t m_SegmentValue = 0;
    CandidateLaneData m_LaneData;
    std::uint8_t m_Flags[2] = {0, 0};
};

}  // namespace veskcore
