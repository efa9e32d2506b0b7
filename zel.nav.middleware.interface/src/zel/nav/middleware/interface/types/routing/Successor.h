// A link as seen when leaving an intersection, with the cost and conditions of the transition onto it.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_SUCCESSOR_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_SUCCESSOR_H

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "zel/nav/middleware/interface/types/geo/GeoPosition.h"
#include "zel/nav/middleware/interface/types/routing/BasicLink.h"
#include "zel/nav/middleware/interface/types/routing/DirectedLinkId.h"
#include "zel/nav/middleware/interface/types/routing/extended/AttributeCondition.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace routing {

class Successor : public BasicLink {
public:
    using Condition = std::pair<std::int32_t, std::shared_ptr<extended::AttributeCondition>>;
    using ConditionList = std::vector<Condition>;

    /// No transition onto the link.
    static constexpr std::uint16_t kNoTransition = 0xFFFF;
    /// Transition restricted under conditions.
    static constexpr std::uint16_t kConditional = 0xFFFE;
    /// Largest ordinary cost; sums stop here.
    static constexpr std::uint16_t kMaxCost = 0xFFFD;

    /// startsHere: the intersection the successor is built at is the link's start node.
    Successor(const BasicLink& link, bool startsHere);

    /// The node the successor leaves: the start node when it starts here, else the end node.
    const GlobalIntersectionId& getFromNode() const;
    const GlobalIntersectionId& getToNode() const;

    /// Adds to the cost (the first cost replaces "no transition"); the sum stops at kMaxCost and a
    /// conditional transition stays conditional.
    void addCost(std::uint16_t value);
    std::uint16_t getCost() const { return m_cost; }

    DirectedLinkId getDirectedLinkId() const { return DirectedLinkId{m_startsHere, linkId}; }
    bool startsHere() const { return m_startsHere; }

    /// Keeps the condition and makes the transition conditional.
    void addCondition(const Condition& condition);
    const ConditionList& getConditions() const { return m_conditions; }

    bool setEndNode(const GeoPosition& position);
    bool hasEndNode() const { return m_hasEndNode; }
    /// The far node's position; IllegalStateException when none has been set.
    const GeoPosition& getEndNode() const;

private:
    GeoPosition m_endNode;
    ConditionList m_conditions;
    std::uint16_t m_cost = kNoTransition;
    bool m_startsHere;
    bool m_hasEndNode = false;
};

}  // namespace routing
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
