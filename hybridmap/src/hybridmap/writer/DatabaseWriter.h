// The database writer: converts a map-data link into a pool object and writes it into the link
// database; it also holds what the lane write needs.
#pragma once

#include "hybridmap/store/LinkDatabase.h"

#include "ara/log/logger.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hybridmap {

class LaneConverter;

/// The link-group keys of the stored links whose link groups a lane layer brings.
using LinkGroupMap = std::map<GlobalLinkId, std::vector<std::uint64_t>>;

/// Runs on the map-data thread.
class DatabaseWriter {
public:
    static constexpr const char* kContextId = "KIDW";
    static constexpr const char* kContextDescription = "KIRO Database Writer";

    DatabaseWriter(LinkDatabase* database, LinkObjectPool* linkPool, LaneInfoPool* lanePool,
                   LaneConverter* laneConverter);
    DatabaseWriter(const DatabaseWriter&) = delete;
    DatabaseWriter& operator=(const DatabaseWriter&) = delete;

    /// (true, slot) when the link was converted and stored; (false, 0) otherwise, with the reason
    /// in the log. A conversion error that the map data caused refuses this link only.
    std::pair<bool, std::size_t> writeLink(const lvm2::DT_link_struct& link, const lvm2::DT_layerInfo_struct& layerInfo);
    /// The lane write of a lane layer; true when the layer was stored.
    bool writeLaneLayer(lvm2::DT_laneLayer_struct& layer, LinkGroupMap& linkGroups);

    LinkDatabase* database() const { return m_database; }
    LaneInfoPool* lanePool() const { return m_lanePool; }
    LaneConverter* laneConverter() const { return m_laneConverter; }

private:
    std::optional<MetadataItem> convertLink(const lvm2::DT_link_struct& link,
                                            const lvm2::DT_layerInfo_struct& layerInfo,
                                            const std::vector<lvm2::DT_referenceBase_struct>& bases);

    /// The two error lines of a link whose conversion raised an error.
    void refuse(const std::string& reason);

    LinkDatabase* m_database;
    LinkObjectPool* m_linkPool;
    LaneInfoPool* m_lanePool;
    LaneConverter* m_laneConverter;
    const ara::log::Logger& m_log;
};

}  // namespace hybridmap
