// The lifetime structure: the registry of stored links with their use counts, the gate of every
// link read, and the purge of rarely used old links.
#pragma once

#include "hybridmap/store/LinkDatabaseAccessor.h"

#include "ara/log/logger.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

namespace hybridmap {

class LaneLayerStore;
class LinkDataFilter;

using LinkIdSet = std::unordered_set<GlobalLinkId, GlobalLinkIdFnvHash>;

/// Lock order: the lifetime mutex before the spatial index, the link database and the pools. The
/// registration counter and the stamps change only on the map-data thread.
class Lifetime {
public:
    static constexpr const char* kContextId = "KILT";
    static constexpr const char* kContextDescription = "KIRO Lifetime";

    Lifetime(LinkDatabaseAccessor* accessor, LaneLayerStore* laneLayerStore, std::uint32_t purgeThreshold,
             std::uint8_t removalThreshold, std::uint8_t agingShift);
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    void setLinkDataFilter(LinkDataFilter* filter) { m_linkDataFilter = filter; }
    /// The link store handle through which a touched link is read.
    LinkDatabaseAccessor* accessor() const { return m_accessor; }

    /// Registers a stored link with use count 0 and the current time; false for an id with an
    /// invalid domain or one that is registered already.
    bool addLink(const GlobalLinkId& id);
    /// Counts one use of a registered link; false (after an error line) when it is not registered.
    bool touch(const GlobalLinkId& id);
    /// A copy of an intersection of the link database.
    std::optional<Intersection> getIntersection(const GlobalIntersectionId& id);
    /// Once enough links were registered since the last purge, forgets every link whose score is
    /// at most the removal threshold and has it removed from the filter, the index and the database.
    void purge();

    /// The use count of a registered link.
    std::optional<std::uint8_t> useCount(const GlobalLinkId& id);
    std::size_t size();
    std::uint32_t addedSinceLastPurge() const { return m_addedSinceLastPurge; }

private:
    struct LifetimeEntry {
        std::uint8_t useCount = 0;
        std::uint64_t addedAtUs = 0;
    };

    /// Stamps of the cycle below the entry's stamp, plus its use count, at most 255.
    unsigned score(const LifetimeEntry& entry) const;

    std::map<CompactLinkId, LifetimeEntry> m_links;
    std::mutex m_mutex;
    LinkDataFilter* m_linkDataFilter = nullptr;
    LinkDatabaseAccessor* m_accessor;
    LaneLayerStore* m_laneLayerStore;
    std::uint32_t m_purgeThreshold;
    std::uint8_t m_removalThreshold;
    std::uint8_t m_agingShift;
    std::uint32_t m_addedSinceLastPurge = 0;
    std::vector<std::uint64_t> m_addStamps;
    const ara::log::Logger& m_log;
};

}  // namespace hybridmap
