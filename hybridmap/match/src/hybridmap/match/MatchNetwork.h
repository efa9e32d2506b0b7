// A road network read from an OSM extract into the hybrid map's link side, with the way of every
// stored link, for the runs of the engine that the matching tool makes on it.
#pragma once

#include "hybridmap/fixture/NetworkStore.h"
#include "hybridmap/fixture/OsmNetwork.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace hybridmap::match {

class MatchNetwork {
public:
    /// Reads the extract and stores its links; throws `std::runtime_error` naming the file for an
    /// extract that cannot be read or that holds no drivable way.
    explicit MatchNetwork(const std::string& extractPath);
    MatchNetwork(const MatchNetwork&) = delete;
    MatchNetwork& operator=(const MatchNetwork&) = delete;

    const fixture::RoadNetwork& network() const { return m_network; }
    fixture::NetworkStore& store() { return *m_store; }
    std::size_t storedLinks() const { return m_stored; }
    /// The network link that the hybrid map's link id stands for; none for an id it did not store.
    const fixture::NetworkLink* linkOf(const GlobalLinkId& id) const;

private:
    fixture::RoadNetwork m_network;
    std::unique_ptr<fixture::NetworkStore> m_store;
    std::map<GlobalLinkId, std::size_t> m_linkIndex;
    std::size_t m_stored = 0;
};

}  // namespace hybridmap::match
