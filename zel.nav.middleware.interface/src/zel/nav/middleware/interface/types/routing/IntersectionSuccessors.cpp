// Intersection: the successors of an entry link and the turn-cost model that prices them.
#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "zel/common/errors/FatalError.h"
#include "zel/common/errors/InvalidArgumentException.h"
#include "zel/nav/middleware/interface/types/routing/Intersection.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace routing {

namespace {

using zel::common::units::Angle;

const char* const kNotConnected = "Global LinkID is not connected to intersection.";
/// Cost of turning back onto the entry link, and the cost reported for a conditional transition.
constexpr std::uint16_t kTurnBackCost = 100;
constexpr std::uint64_t kFreeTurnBit = std::uint64_t{1} << 10;
constexpr std::uint64_t kClockwiseBit = std::uint64_t{1} << 27;
constexpr std::int32_t kFreeTurnKind = 1;
constexpr std::int32_t kFreeDestinationKind = 2;
constexpr std::int32_t kStraightOnDegrees = 180;
constexpr std::int32_t kDegreesPerCostUnit = 6;
constexpr std::uint32_t kCrossedLinkCost = 6;

bool isFreeTurnLink(const BasicLink& link) {
    return (link.attributeFlags & kFreeTurnBit) != 0 || link.linkTypeCode == kFreeTurnKind;
}

/// Cost of the level term: for the entry's level and the levels below it while they are junctions.
std::uint32_t levelCost(const Intersection::LevelCounts& counts, int entryClass) {
    // Counts are cumulative, so they cannot grow towards level 0 and the first one of 2 or less
    // ends the walk. That stop also keeps the unsigned term from wrapping. With entry class 2 and
    // counts of 2, 3 and 4 for levels 0, 1 and 2, the cost is 6 + 3 = 9.
    std::uint32_t cost = 0;
    for (int level = entryClass; level >= 0 && counts[static_cast<std::size_t>(level)] > 2; --level) {
        cost += counts[static_cast<std::size_t>(level)] * 3 - 6;
    }
    return cost;
}

}  // namespace

const Angle& Intersection::angleHere(const BasicLink& link) const {
    // A link that both starts and ends here yields its start angle.
    return isStartNodeOf(link) ? link.startAngle : link.endAngle;
}

// The list is cleared before the search, so entryLink must not refer to one of its elements, and a
// failed search leaves it empty.
void Intersection::getSuccessors(const GlobalLinkId& entryLink, std::vector<Successor>& successors,
                                 bool reverse) const {
    successors.clear();
    const std::size_t n = m_connectedLinks.size();
    successors.reserve(n);

    // The search has no early exit: when the identifier occurs twice, the last index becomes the
    // entry.
    int found = -1;
    for (std::size_t i = 0; i < n; ++i) {
        if (m_connectedLinks[i].linkId == entryLink) {
            found = static_cast<int>(i);
        }
    }
    if (found < 0) {
        std::ostringstream text;
        text << "LinkId: " << entryLink << " Intersection Id: " << m_id << " is not connected with intersection.";
        throw zel::common::errors::FatalError(text.str());
    }
    const auto entry = static_cast<std::size_t>(found);
    const Angle& entryAngle = angleHere(m_connectedLinks[entry]);
    const LevelCounts counts = countLevels();

    for (std::size_t k = 0; k < n; ++k) {
        // With four links and entry 2 the order is 2, 3, 0, 1.
        const std::size_t i = (entry + k) % n;
        const BasicLink& link = m_connectedLinks[i];
        Successor successor(link, isStartNodeOf(link));
        const auto e = static_cast<std::uint8_t>(entry);
        const auto d = static_cast<std::uint8_t>(i);
        const bool allowed = reverse ? checkTransition(d, e, successor) : checkTransition(e, d, successor);
        // A refused transition is still listed, just without a price. Where conditions were added,
        // addCost leaves the conditional marker in place.
        if (allowed) {
            if (i == entry) {
                successor.addCost(kTurnBackCost);
            } else {
                successor.addCost(reverse ? getTurnCost(d, e, counts, entryAngle, angleHere(link))
                                          : getTurnCost(e, d, counts, entryAngle, angleHere(link)));
            }
        }
        successors.push_back(successor);
    }
}

// Prices all connected links and returns the first match. An unknown entry link surfaces as the
// FatalError of getSuccessors, an unknown destination as InvalidArgumentException.
std::uint16_t Intersection::getTransitionCost(const GlobalLinkId& entryLink,
                                              const GlobalLinkId& destinationLink) const {
    std::vector<Successor> successors;
    getSuccessors(entryLink, successors, false);
    for (const Successor& successor : successors) {
        if (successor.linkId == destinationLink) {
            return successor.getCost() == Successor::kConditional ? kTurnBackCost : successor.getCost();
        }
    }
    throw zel::common::errors::InvalidArgumentException(kNotConnected);
}

std::uint16_t Intersection::getTurnCost(std::uint8_t entryIndex, std::uint8_t destinationIndex,
                                        const LevelCounts& counts, const Angle& entryAngle,
                                        const Angle& successorAngle) const {
    const std::size_t n = m_connectedLinks.size();
    const BasicLink& entry = m_connectedLinks.at(entryIndex);
    const BasicLink& destination = m_connectedLinks.at(destinationIndex);

    // A destination of type 2 is free from every entry; otherwise both links must be free-turn
    // links. A free-turn entry onto an ordinary link is priced below.
    if (isFreeTurnLink(entry)) {
        if (isFreeTurnLink(destination) || destination.linkTypeCode == kFreeDestinationKind) {
            return 0;
        }
    } else if (destination.linkTypeCode == kFreeDestinationKind) {
        return 0;
    }

    const std::uint8_t level = std::max(entry.getRoadClass(), destination.getRoadClass());
    if (counts[level] <= 2) {
        return 0;
    }

    const Angle difference = entryAngle - successorAngle;
    const std::int32_t degrees = std::abs(difference.getCount() / 1000);
    // A difference of 180 degrees is straight on and adds nothing; 90 and 270 both give 90 / 6 =
    // 15, and 0 gives 30. Integer division makes 175 free as well.
    std::uint32_t cost = static_cast<std::uint32_t>(std::abs(kStraightOnDegrees - degrees) / kDegreesPerCostUnit);

    const bool clockwise = (entry.attributeFlags & kClockwiseBit) != 0;
    // Adding n - 1 modulo n steps backwards without going below zero. With five links, entry 1 and
    // destination 4, the flag makes the walk pass 2 and 3; without it only 0 is passed. Equal
    // indexes skip the loop, which would otherwise charge for the other links.
    const std::size_t step = clockwise ? 1 : n - 1;
    for (std::size_t i = (entryIndex + step) % n; entryIndex != destinationIndex && i != destinationIndex;
         i = (i + step) % n) {
        if (m_connectedLinks[i].getRoadClass() <= level && !isEnteringBlocked(static_cast<std::uint8_t>(i))) {
            cost += kCrossedLinkCost;
        }
    }

    // The walk starts at the entry's own class, which may be lower than the level used above.
    cost += levelCost(counts, entry.getRoadClass());
    return static_cast<std::uint16_t>(cost);
}

}  // namespace routing
}}}}}  // namespace zel::nav::middleware::interface::types
