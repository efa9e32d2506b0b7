// A road network read from an OSM extract into the hybrid map's link side, with the way of every
// stored link, for the runs of the engine that the matching tool makes on it.
#pragma once

#include "hybridmap/osm/NetworkStore.h"
#include "hybridmap/osm/OsmNetwork.h"
#include "hybridmap/store/CompactId.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hybridmap::match {

class MatchNetwork {
public:
    /// Reads the extract and stores its links; throws `std::runtime_error` naming the file for an
    /// extract that cannot be read or that holds no drivable way.
    explicit MatchNetwork(const std::string& extractPath);
    MatchNetwork(const MatchNetwork&) = delete;
    MatchNetwork& operator=(const MatchNetwork&) = delete;

    const std::string& extractPath() const { return m_extractPath; }
    const osm::RoadNetwork& network() const { return m_network; }
    osm::NetworkStore& store() { return *m_store; }
    std::size_t storedLinks() const { return m_stored; }
    /// The network link that the hybrid map's link id stands for; none for an id it did not store.
    const osm::NetworkLink* linkOf(const GlobalLinkId& id) const;

    /// How far beyond the extent of the network's links a fix may lie and still be matched.
    static constexpr double kAreaMarginM = 1000.0;
    /// True when the position lies within the extent of the network's links, grown by
    /// `kAreaMarginM`.
    bool covers(double lonDeg, double latDeg) const;

private:
    std::string m_extractPath;
    osm::RoadNetwork m_network;
    std::unique_ptr<osm::NetworkStore> m_store;
    /// (link id, index of its network link), sorted by id: a table of 20-byte rows, not a tree of
    /// a node per link.
    std::vector<std::pair<CompactLinkId, std::uint32_t>> m_linkIndex;
    std::size_t m_stored = 0;
    /// The extent of the links' points, grown by the margin, in degrees.
    double m_west = 0;
    double m_east = 0;
    double m_south = 0;
    double m_north = 0;
};

}  // namespace hybridmap::match
