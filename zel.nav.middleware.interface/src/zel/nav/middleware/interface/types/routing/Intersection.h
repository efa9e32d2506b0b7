// Node where links meet: which link may follow which, under what conditions, and at what turn cost.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_INTERSECTION_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_INTERSECTION_H

#include <array>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "zel/common/units/Angle.h"
#include "zel/nav/middleware/interface/types/geo/GeoPosition.h"
#include "zel/nav/middleware/interface/types/routing/BasicLink.h"
#include "zel/nav/middleware/interface/types/routing/GlobalIntersectionId.h"
#include "zel/nav/middleware/interface/types/routing/GlobalLinkId.h"
#include "zel/nav/middleware/interface/types/routing/Successor.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace routing {

class Intersection {
public:
    /// Condition of a restricted transition, keyed by its matrix bit.
    using Condition = Successor::Condition;
    using ConditionMap = std::multimap<std::uint8_t, Condition>;
    /// Per road level L (0 to 7), the number of connected links of class L or lower.
    using LevelCounts = std::array<std::uint32_t, 8>;

    /// Links the transition matrix covers; larger intersections allow every transition.
    static constexpr std::size_t kMaxMatrixLinks = 8;

    Intersection();
    /// The position is built from (latitude, longitude): the third argument is the latitude.
    Intersection(const GlobalIntersectionId& id, std::int32_t longitude, std::int32_t latitude);

    /// Same identifier, or failing that the same position.
    bool operator==(const Intersection& other) const;
    bool operator!=(const Intersection& other) const { return !(*this == other); }

    const GlobalIntersectionId& getId() const { return m_id; }
    const GeoPosition& getPosition() const { return m_position; }

    /// The links that meet here; a link's index is its index in the transition matrix.
    std::vector<BasicLink>& getConnectedLinks() { return m_connectedLinks; }
    const std::vector<BasicLink>& getConnectedLinks() const { return m_connectedLinks; }
    const BasicLink* findConnectedLink(const GlobalLinkId& id) const;
    std::vector<GlobalLinkId> getConnectedLinkIds() const;

    /// Bit (entry x n + destination) set: the transition from entry to destination is allowed.
    std::uint64_t getTransitionMatrix() const { return m_transitionMatrix; }
    void setTransitionMatrix(std::uint64_t matrix) { m_transitionMatrix = matrix; }
    ConditionMap& getConditions() { return m_conditions; }
    const ConditionMap& getConditions() const { return m_conditions; }

    /// The link cannot be left from here in its permitted directions.
    bool isLeavingBlocked(std::uint8_t index) const;
    /// The link cannot be travelled towards this intersection.
    bool isEnteringBlocked(std::uint8_t index) const;

    /// Whether the transition entry -> destination is allowed; conditions of the transition go into
    /// the successor. OutOfRangeException for an index outside the connected links.
    bool checkTransition(std::uint8_t entryIndex, std::uint8_t destinationIndex, Successor& successor) const;

    /// Every connected link as a successor of the entry link (its cost tells whether it is allowed),
    /// starting with the entry link itself; with reverse the transitions are checked towards the entry.
    /// FatalError when the entry link is not connected.
    void getSuccessors(const GlobalLinkId& entryLink, std::vector<Successor>& successors, bool reverse) const;
    /// Cost of the transition entry -> destination, a conditional one reported as 100.
    std::uint16_t getTransitionCost(const GlobalLinkId& entryLink, const GlobalLinkId& destinationLink) const;
    std::uint16_t getTurnCost(std::uint8_t entryIndex, std::uint8_t destinationIndex, const LevelCounts& counts,
                              const zel::common::units::Angle& entryAngle,
                              const zel::common::units::Angle& successorAngle) const;

    /// Smallest road level at which more than two links meet here; 4 when there is none.
    std::uint8_t getJunctionLevel() const;
    /// Below the junction level: the first other link of that level or lower, or null.
    const BasicLink* getOnwardLink(const GlobalLinkId& id, std::uint8_t level) const;

    /// Links from which the given link may be reached, starting after it.
    std::vector<BasicLink> getPredecessorLinks(const GlobalLinkId& id) const;
    /// Links that may follow the given link, starting with it.
    std::vector<BasicLink> getSuccessorLinks(const GlobalLinkId& id) const;

private:
    bool isStartNodeOf(const BasicLink& link) const { return link.startIntersectionId == m_id; }
    bool isEndNodeOf(const BasicLink& link) const { return link.endIntersectionId == m_id; }
    /// The link's angle at this intersection.
    const zel::common::units::Angle& angleHere(const BasicLink& link) const;
    /// The matrix bit of the transition; every transition of a larger intersection is allowed.
    bool isTransitionSet(std::size_t entryIndex, std::size_t destinationIndex) const;
    LevelCounts countLevels() const;
    /// Index of the first link with that identifier, or -1.
    int indexOf(const GlobalLinkId& id) const;

    GlobalIntersectionId m_id;
    GeoPosition m_position;
    std::vector<BasicLink> m_connectedLinks;
    ConditionMap m_conditions;
    std::uint64_t m_transitionMatrix;
};

/// The identifier's text form: the domain, and the intersection number only when the domain is valid.
std::ostream& operator<<(std::ostream& os, const Intersection& intersection);

}  // namespace routing
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
