// Cost, conditions and end node of a successor link.
#include "zel/nav/middleware/interface/types/routing/Successor.h"

#include <algorithm>

#include "zel/common/errors/IllegalStateException.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace routing {

namespace {
const char* const kNoEndNode = "getEndNode called but no EndNode has been set";
}  // namespace

// The cost starts as "no transition", so a successor counts as unreachable until addCost or
// addCondition is called.
Successor::Successor(const BasicLink& link, bool startsHere) : BasicLink(link), m_startsHere(startsHere) {}

const GlobalIntersectionId& Successor::getFromNode() const {
    return m_startsHere ? startIntersectionId : endIntersectionId;
}

const GlobalIntersectionId& Successor::getToNode() const {
    return m_startsHere ? endIntersectionId : startIntersectionId;
}

void Successor::addCost(std::uint16_t value) {
    if (m_cost == kConditional) {
        return;
    }
    // Summing in 32 bits avoids wrap-around: 65530 + 10 gives 65540, which is cut to 65533 and so
    // never collides with the two marker values. A first cost of 0 still matters, as it turns "no
    // transition" into a free one.
    const std::uint32_t sum = (m_cost == kNoTransition) ? value : std::uint32_t{m_cost} + value;
    m_cost = static_cast<std::uint16_t>(std::min<std::uint32_t>(sum, kMaxCost));
}

void Successor::addCondition(const Condition& condition) {
    m_conditions.push_back(condition);
    // Overwrites any cost already summed, so the result is conditional whichever of addCost and
    // addCondition runs first.
    m_cost = kConditional;
}

bool Successor::setEndNode(const GeoPosition& position) {
    m_endNode = position;
    m_hasEndNode = true;
    // The result is always true; a second call replaces the position.
    return true;
}

const GeoPosition& Successor::getEndNode() const {
    if (!m_hasEndNode) {
        throw zel::common::errors::IllegalStateException(kNoEndNode);
    }
    return m_endNode;
}

}  // namespace routing
}}}}}  // namespace zel::nav::middleware::interface::types
