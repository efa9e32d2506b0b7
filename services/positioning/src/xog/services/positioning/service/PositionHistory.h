// The positions history of the "always send all valid positions" option: the latest record of each
// dead-reckoned kind and the map-matched records of the latest result, each with its insertion
// second, pruned by age.
#pragma once

#include "xog/services/positioning/datatypes/DT_positions_struct.h"

#include <cstdint>
#include <vector>

namespace posService {

class PositionHistory {
public:
    struct Entry {
        std::int32_t positionType;
        std::uint64_t insertedSeconds;
        xog::services::positioning::datatypes::DT_positions_struct record;
    };

    /// Merges the records of one call at second `now`: the first type-1 record, the first type-3
    /// record, and every record of type 2, 4 or 5 (replacing all earlier ones of those kinds).
    void merge(const std::vector<xog::services::positioning::datatypes::DT_positions_struct>& records,
               std::uint64_t now);
    /// Removes the entries older than `ageLimit` seconds at second `now`; entries from the future
    /// count as old (unsigned difference).
    void prune(std::uint64_t now, std::uint64_t ageLimit);
    /// Removes the entries of one kind.
    void removeType(xog::services::positioning::datatypes::PositionType positionType);
    /// The records in history order.
    std::vector<xog::services::positioning::datatypes::DT_positions_struct> records() const;

    const std::vector<Entry>& entries() const noexcept { return m_entries; }

private:
    template <typename Pred>
    void removeIf(Pred pred);

    std::vector<Entry> m_entries;
};

}  // namespace posService
