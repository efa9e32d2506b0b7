/*
 * Keeps a flat list of stamped record copies and updates it by removing the entries of a kind
 * before appending their successors. Dead-reckoned and standstill records are replaced one kind at
 * a time, while the three map-matched kinds are replaced together as one result. Merging does not
 * look at age, so old entries stay until the caller prunes or removes them.
 */
#include "xog/services/positioning/service/PositionHistory.h"

#include <algorithm>
#include <optional>

namespace posService {

namespace {

using xog::services::positioning::datatypes::DT_positions_struct;
using xog::services::positioning::datatypes::PositionType;

std::int32_t codeOf(PositionType type) { return static_cast<std::int32_t>(type); }

// Yields nothing for a record without a kind; an empty optional equals no code, so such a record
// is never merged.
std::optional<std::int32_t> typeOf(const DT_positions_struct& record)
{
    if (!record.positionType.has_value()) {
        return std::nullopt;
    }
    return codeOf(*record.positionType);
}

bool isMapMatched(std::int32_t type)
{
    return type == codeOf(PositionType::MapMatched) || type == codeOf(PositionType::SecondCandidate) ||
           type == codeOf(PositionType::ThirdCandidate);
}

}  // namespace

template <typename Pred>
void PositionHistory::removeIf(Pred pred)
{
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), pred), m_entries.end());
}

void PositionHistory::merge(const std::vector<DT_positions_struct>& records, std::uint64_t now)
{
    for (const PositionType single : {PositionType::DeadReckoned, PositionType::Standstill}) {
        const std::int32_t code = codeOf(single);
        const auto found = std::find_if(records.begin(), records.end(),
                                        [code](const DT_positions_struct& r) { return typeOf(r) == code; });
        if (found != records.end()) {
            // Removing first keeps at most one entry of this kind, and the new one moves to the
            // end of the list.
            removeType(single);
            m_entries.push_back(Entry{code, now, *found});
        }
    }
    const bool anyMapMatched = std::any_of(records.begin(), records.end(), [](const DT_positions_struct& r) {
        const auto type = typeOf(r);
        return type && isMapMatched(*type);
    });
    // A call without map-matched records leaves the earlier result in place.
    if (!anyMapMatched) {
        return;
    }
    // All three kinds go at once, so that a new result with fewer candidates does not leave an old
    // second or third one behind.
    removeIf([](const Entry& e) { return isMapMatched(e.positionType); });
    for (const DT_positions_struct& record : records) {
        const auto type = typeOf(record);
        if (type && isMapMatched(*type)) {
            m_entries.push_back(Entry{*type, now, record});
        }
    }
}

void PositionHistory::prune(std::uint64_t now, std::uint64_t ageLimit)
{
    // An entry exactly at the limit stays: inserted at 100 with limit 5, it is kept at 105 and
    // removed at 106. At 99 the difference wraps to a huge value and removes it.
    removeIf([now, ageLimit](const Entry& e) { return now - e.insertedSeconds > ageLimit; });
}

void PositionHistory::removeType(PositionType positionType)
{
    removeIf([code = codeOf(positionType)](const Entry& e) { return e.positionType == code; });
}

std::vector<DT_positions_struct> PositionHistory::records() const
{
    std::vector<DT_positions_struct> result;
    result.reserve(m_entries.size());
    for (const Entry& e : m_entries) {
        result.push_back(e.record);
    }
    return result;
}

}  // namespace posService
