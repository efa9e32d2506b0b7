/*
 * Keeps the registry of stored links and decides which of them a purge drops. A link enters with
 * use count 0 and a time stamp, each touch() raises the count, and purge() weighs both into a
 * score. Links with a low score leave the registry first, then the filter removes them and the
 * lane store forgets the returned group keys. The mutex guards the link map only; the registration
 * counter and the stamps are used without it, so addLink() and purge() must run on the same
 * thread.
 */
#include "hybridmap/lifetime/Lifetime.h"

#include "hybridmap/index/LinkDataFilter.h"
#include "hybridmap/lanes/LaneLayerStore.h"
#include "hybridmap/store/IdText.h"

#include "ara/log/logging.h"
#include "timeutils/timeutils.h"

#include <algorithm>

using pos::timeutils::timeutils;

namespace hybridmap {

namespace {

constexpr const char* kAddLinkOpen = "addLink(";
constexpr const char* kAddLinkClose = ")";
constexpr const char* kUninitializedId = "addLink(): Unitialized ID!";
constexpr const char* kLinkWithId = "Link with ID: ";
constexpr const char* kAlreadyExists = " already exists in Lifetime structure!";
constexpr const char* kNoItemWithId = "No item with ID: ";
constexpr const char* kNotInLifetime = " in Lifetime structure!";
constexpr const char* kNotEnoughCycles = "Not enough cycles to start purging. Removal threshold:";
constexpr const char* kCyclesCounter = "Cycles counter: ";
constexpr const char* kRemoving = "Removing: ";
constexpr const char* kNoFilter =
    "Reference to LinkDataFilter class is not set, purging links doesn't work in this case.";

// Equals the largest removal threshold a std::uint8_t can hold, so a threshold of 255 lets a purge
// remove every link, however new or well used.
constexpr unsigned kMaxScore = 255;

/// The box of a link's line; a line of one point is its point (the line's own box needs two), an
/// empty line has none.
std::optional<GeoBox> geometryBox(const LinkObject& link)
{
    const GeoLine line = LinkDatabaseAccessor::makeGeoLine(link);
    if (line.empty()) {
        return std::nullopt;
    }
    if (line.size() == 1) {
        return GeoBox(line.getGeoPosition(0), line.getGeoPosition(0), false);
    }
    return line.getBoundingBox();
}
constexpr std::uint8_t kMaxUseCount = 255;

}  // namespace

Lifetime::Lifetime(LinkDatabaseAccessor* accessor, LaneLayerStore* laneLayerStore, std::uint32_t purgeThreshold,
                   std::uint8_t removalThreshold, std::uint8_t agingShift)
    : m_accessor(accessor),
      m_laneLayerStore(laneLayerStore),
      m_purgeThreshold(purgeThreshold),
      m_removalThreshold(removalThreshold),
      m_agingShift(agingShift),
      m_log(ara::log::CreateLogger(kContextId, kContextDescription))
{
    m_addStamps.reserve(purgeThreshold);
}

bool Lifetime::addLink(const GlobalLinkId& id)
{
    if (m_log.IsLogEnabled(ara::log::LogLevel::kDebug)) {
        m_log.LogInfo() << kAddLinkOpen << idText(id) << kAddLinkClose;
    }
    std::uint64_t now = static_cast<std::uint64_t>(timeutils::getInstance()->getTimeUs());
    if (!id.domainId.isValid()) {
        m_log.LogError() << kUninitializedId;
        return false;
    }
    // A clock that steps back within a cycle keeps the stamps in order.
    if (!m_addStamps.empty()) {
        // score() does a binary search over the stamps, which needs them in ascending order.
        now = std::max(now, m_addStamps.back());
    }
    bool inserted = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // emplace() leaves an existing entry alone, so a repeated id keeps its use count and its
        // first stamp.
        inserted = m_links.emplace(CompactLinkId(id), LifetimeEntry{0, now}).second;
    }
    if (!inserted) {
        m_log.LogError() << kLinkWithId << idText(id) << kAlreadyExists;
        return false;
    }
    // Reached only for a new entry, so rejected ids neither bring the next purge closer nor add a
    // stamp.
    ++m_addedSinceLastPurge;
    m_addStamps.push_back(now);
    return true;
}

bool Lifetime::touch(const GlobalLinkId& id)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_links.find(CompactLinkId(id));
        if (found != m_links.end()) {
            // Ages all counts before the full one is raised, which would otherwise wrap to 0. With
            // a shift of 1, 255 becomes 127 and then 128, while another link's 10 becomes 5, so
            // the ranking by use is roughly kept.
            if (found->second.useCount == kMaxUseCount) {
                for (auto& entry : m_links) {
                    entry.second.useCount = static_cast<std::uint8_t>(entry.second.useCount >> m_agingShift);
                }
            }
            ++found->second.useCount;
            return true;
        }
    }
    m_log.LogError() << kNoItemWithId << idText(id) << kNotInLifetime;
    return false;
}

std::optional<Intersection> Lifetime::getIntersection(const GlobalIntersectionId& id)
{
    return m_accessor->getIntersection(id);
}

unsigned Lifetime::score(const LifetimeEntry& entry) const
{
    // Counts the stamps strictly below the entry's own, so newer links score higher. With stamps
    // 100, 200 and 300, a link added at 200 and used 4 times scores 1 + 4 = 5. A link older than
    // all stamps of the cycle scores its use count alone.
    const auto below = std::lower_bound(m_addStamps.begin(), m_addStamps.end(), entry.addedAtUs);
    const auto stamps = static_cast<unsigned long>(below - m_addStamps.begin());
    return static_cast<unsigned>(std::min<unsigned long>(stamps + entry.useCount, kMaxScore));
}

void Lifetime::purge()
{
    // Counts registrations, not calls. The early return keeps the counter and the stamps, so the
    // cycle goes on.
    if (m_addedSinceLastPurge < m_purgeThreshold) {
        m_log.LogInfo() << kNotEnoughCycles << static_cast<std::uint32_t>(m_removalThreshold) << kCyclesCounter
                        << m_addedSinceLastPurge;
        return;
    }
    const bool detail = m_log.IsLogEnabled(ara::log::LogLevel::kDebug);
    GeoBox purgeBox;
    LinkIdSet purged;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto entry = m_links.begin(); entry != m_links.end();) {
            // The threshold itself still means removal: at 5, an unused link with five stamps
            // below it goes and one with six stays.
            if (score(entry->second) > m_removalThreshold) {
                ++entry;
                continue;
            }
            const GlobalLinkId id = entry->first.get();
            if (detail) {
                m_log.LogInfo() << kRemoving << idText(id);
            }
            // The box must be read now, while the database still holds the link. The outer
            // optional is empty for a link the database lacks, the inner one for a line without
            // points; either way the link is purged and the box just does not grow.
            const auto box = m_accessor->database()->readLink(id, geometryBox);
            if (box && *box) {
                purgeBox.extend(**box);
            }
            purged.insert(id);
            entry = m_links.erase(entry);
        }
    }
    // The mutex is free again here. The purged ids have already left the map, so touch() refuses
    // them before their data is removed.
    if (!purged.empty()) {
        if (m_linkDataFilter == nullptr) {
            m_log.LogError() << kNoFilter;
        } else {
            const auto keys = m_linkDataFilter->removeLinks(purgeBox, purged);
            // Without this the lane store would take the groups of a purged link for converted and
            // drop them when the link comes back.
            if (m_laneLayerStore != nullptr) {
                m_laneLayerStore->forgetLinkGroupKeys(keys);
            }
        }
    }
    // Starts a new cycle even when nothing was removed. Surviving links keep their use count and
    // their old stamp, so from now on they depend mostly on use.
    m_addedSinceLastPurge = 0;
    m_addStamps.clear();
}

std::optional<std::uint8_t> Lifetime::useCount(const GlobalLinkId& id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_links.find(CompactLinkId(id));
    if (found == m_links.end()) {
        return std::nullopt;
    }
    return found->second.useCount;
}

std::size_t Lifetime::size()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_links.size();
}

}  // namespace hybridmap
