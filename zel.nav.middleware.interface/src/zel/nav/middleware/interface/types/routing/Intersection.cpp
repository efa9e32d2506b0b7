// Intersection: connected links, blocked directions, the transition matrix and the link lists it allows.
#include "zel/nav/middleware/interface/types/routing/Intersection.h"

#include <ostream>

#include "zel/common/errors/OutOfRangeException.h"
#include "zel/common/logging/Logger.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace routing {

namespace {

using zel::common::errors::OutOfRangeException;
using zel::common::logging::LogLevel;
using zel::common::logging::Logger;

// Answers which connected links can be travelled between at an intersection and how important the
// junction is. A link's position in m_connectedLinks is its index in the transition matrix and,
// through the bit number, in the conditions, so reordering or adding links changes what both mean.
// Travel flags on each link add direction limits to the matrix. The link lists and
// checkTransition() combine these sources, while the junction level rests on road classes alone.
const char* const kLoggerName = "zel.nav.middleware.interface.types.routing.Intersection";
const char* const kEntryOutOfRange = "Entry index out of range!";
const char* const kDestinationOutOfRange = "Destination index out of range!";
// With all bits set, a new intersection allows each entry and destination pair.
constexpr std::uint64_t kAllTransitions = ~std::uint64_t{0};
constexpr std::uint8_t kLevels = 8;
// Returned when no level has more than two links.
constexpr std::uint8_t kNoJunctionLevel = 4;

Logger& logger() {
    static Logger theLogger(kLoggerName);
    return theLogger;
}

void warnUnsupported(std::size_t entry, std::size_t destination, std::size_t size) {
    ZEL_LOG(logger(), LogLevel::Warn,
            "Detected unsupported intersection with over 8 links. entryIndex = "
                << entry << ", destinationIndex = " << destination << ", m_ConnectedLinks.size() = " << size << ".");
}

}  // namespace

Intersection::Intersection() : m_transitionMatrix(kAllTransitions) {}

// Longitude comes first here, but the position takes latitude first.
Intersection::Intersection(const GlobalIntersectionId& id, std::int32_t longitude, std::int32_t latitude)
    : m_id(id), m_position(latitude, longitude), m_transitionMatrix(kAllTransitions) {}

bool Intersection::operator==(const Intersection& other) const {
    return m_id == other.m_id || m_position == other.m_position;
}

// The pointer refers into m_connectedLinks and lasts only as long as that vector is unchanged;
// null means the id is not connected.
const BasicLink* Intersection::findConnectedLink(const GlobalLinkId& id) const {
    const int index = indexOf(id);
    return index < 0 ? nullptr : &m_connectedLinks[static_cast<std::size_t>(index)];
}

std::vector<GlobalLinkId> Intersection::getConnectedLinkIds() const {
    std::vector<GlobalLinkId> ids;
    ids.reserve(m_connectedLinks.size());
    for (const BasicLink& link : m_connectedLinks) {
        ids.push_back(link.linkId);
    }
    return ids;
}

int Intersection::indexOf(const GlobalLinkId& id) const {
    for (std::size_t i = 0; i < m_connectedLinks.size(); ++i) {
        if (m_connectedLinks[i].linkId == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Leaving from a link's start node needs travel from start to end, and from its end node the
// reverse. A link with only kTravelStartToEnd set can thus be left along at its start but not at
// its end. An index out of range makes at() throw.
bool Intersection::isLeavingBlocked(std::uint8_t index) const {
    const BasicLink& link = m_connectedLinks.at(index);
    return (isStartNodeOf(link) && (link.attributeFlags & BasicLink::kTravelStartToEnd) == 0) ||
           (isEndNodeOf(link) && (link.attributeFlags & BasicLink::kTravelEndToStart) == 0);
}

// Mirror of isLeavingBlocked(): arriving at a link's start node means travelling it from end to
// start.
bool Intersection::isEnteringBlocked(std::uint8_t index) const {
    const BasicLink& link = m_connectedLinks.at(index);
    return (isStartNodeOf(link) && (link.attributeFlags & BasicLink::kTravelEndToStart) == 0) ||
           (isEndNodeOf(link) && (link.attributeFlags & BasicLink::kTravelStartToEnd) == 0);
}

bool Intersection::isTransitionSet(std::size_t entryIndex, std::size_t destinationIndex) const {
    const std::size_t n = m_connectedLinks.size();
    // The n x n bits would no longer fit the 64-bit word, so larger intersections count as fully
    // allowed.
    if (n > kMaxMatrixLinks) {
        return true;
    }
    // One row of n bits per entry link: with n = 3, entry 1 to destination 2 is bit 5. With 8
    // links the last pair is bit 63.
    return ((m_transitionMatrix >> (entryIndex * n + destinationIndex)) & 1U) != 0;
}

// Conditions take precedence over blocked directions: a conditional transition returns false but
// leaves its conditions in successor, so the caller must look there to tell it from a barred one.
// Both indexes are checked before anything else, as the matrix lookup does not check them.
bool Intersection::checkTransition(std::uint8_t entryIndex, std::uint8_t destinationIndex,
                                   Successor& successor) const {
    const std::size_t n = m_connectedLinks.size();
    if (entryIndex >= n) {
        throw OutOfRangeException(kEntryOutOfRange);
    }
    if (destinationIndex >= n) {
        throw OutOfRangeException(kDestinationOutOfRange);
    }
    if (n > kMaxMatrixLinks) {
        warnUnsupported(entryIndex, destinationIndex, n);
        // Returns before conditions and travel directions are looked at.
        return true;
    }
    if (!isTransitionSet(entryIndex, destinationIndex)) {
        return false;
    }
    // Conditions are keyed by the same bit number as the matrix.
    const auto bit = static_cast<std::uint8_t>(entryIndex * n + destinationIndex);
    const auto conditions = m_conditions.equal_range(bit);
    if (conditions.first != conditions.second) {
        for (auto it = conditions.first; it != conditions.second; ++it) {
            successor.addCondition(it->second);
        }
        return false;
    }
    return !isLeavingBlocked(destinationIndex) && !isEnteringBlocked(entryIndex);
}

Intersection::LevelCounts Intersection::countLevels() const {
    LevelCounts counts{};
    for (const BasicLink& link : m_connectedLinks) {
        // Counts are cumulative: a class 2 link adds to levels 2 to 7, so counts[level] is the
        // number of links of that class or a lower number.
        for (std::uint8_t level = link.getRoadClass(); level < kLevels; ++level) {
            ++counts[level];
        }
    }
    return counts;
}

// Finds the lowest level at which three or more links meet. Classes 1, 1 and 3 give counts 0, 2,
// 2, 3 and so level 3.
std::uint8_t Intersection::getJunctionLevel() const {
    const LevelCounts counts = countLevels();
    for (std::uint8_t level = 0; level < kLevels; ++level) {
        if (counts[level] > 2) {
            return level;
        }
    }
    return kNoJunctionLevel;
}

const BasicLink* Intersection::getOnwardLink(const GlobalLinkId& id, std::uint8_t level) const {
    // Below the junction level at most two links qualify, so when id is one of them, at most one
    // other is left and the way on is unambiguous.
    if (level >= getJunctionLevel()) {
        return nullptr;
    }
    for (const BasicLink& link : m_connectedLinks) {
        if (link.getRoadClass() <= level && link.linkId != id) {
            return &link;
        }
    }
    return nullptr;
}

// Lists copies of the links from which id can be reached, starting at id itself and wrapping
// round: with 4 links and id at index 2 the order is 2, 3, 0, 1. An unknown id gives an empty
// list. Conditions are not consulted, so a conditional transition is listed here although
// checkTransition() returns false for it.
std::vector<BasicLink> Intersection::getPredecessorLinks(const GlobalLinkId& id) const {
    std::vector<BasicLink> links;
    const int found = indexOf(id);
    const std::size_t n = m_connectedLinks.size();
    for (std::size_t k = 0; found >= 0 && k < n; ++k) {
        const std::size_t i = (static_cast<std::size_t>(found) + k) % n;
        if (!isEnteringBlocked(static_cast<std::uint8_t>(i)) && isTransitionSet(i, static_cast<std::size_t>(found))) {
            links.push_back(m_connectedLinks[i]);
        }
    }
    return links;
}

// Same walk as getPredecessorLinks() with the matrix roles swapped: id is the entry and each
// candidate the destination, which must be open for leaving.
std::vector<BasicLink> Intersection::getSuccessorLinks(const GlobalLinkId& id) const {
    std::vector<BasicLink> links;
    const int found = indexOf(id);
    const std::size_t n = m_connectedLinks.size();
    for (std::size_t k = 0; found >= 0 && k < n; ++k) {
        const std::size_t i = (static_cast<std::size_t>(found) + k) % n;
        if (!isLeavingBlocked(static_cast<std::uint8_t>(i)) && isTransitionSet(static_cast<std::size_t>(found), i)) {
            links.push_back(m_connectedLinks[i]);
        }
    }
    return links;
}

std::ostream& operator<<(std::ostream& os, const Intersection& intersection) {
    return os << intersection.getId();
}

}  // namespace routing
}}}}}  // namespace zel::nav::middleware::interface::types
