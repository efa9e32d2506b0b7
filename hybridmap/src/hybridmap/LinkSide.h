// The one wiring of the hybrid map's link side, held by the application and by the OSM network
// reader, the tests, fuzz targets and benchmarks: pools, link database, lane conversion, lane-layer
// store, lifetime structure, spatial index and link-layer filter, built in this order (the pools
// outlive everything that holds link objects) and wired as the map-data thread uses them.
#pragma once

#include "hybridmap/index/LinkDataFilter.h"
#include "hybridmap/index/SpatialIndex.h"
#include "hybridmap/lanes/LaneConverter.h"
#include "hybridmap/lanes/LaneLayerStore.h"
#include "hybridmap/lifetime/Lifetime.h"
#include "hybridmap/writer/DatabaseWriter.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>

namespace hybridmap {

/// A box over every position a link can have.
inline GeoBox worldBox() { return GeoBox(-1073741824, INT32_MIN, 1073741823, INT32_MAX); }

struct LinkSide {
    /// `purgeThreshold` registrations start a purge (1 purges after every stored link); a purge
    /// removes links whose use count is below `removalThreshold`. The database reserves
    /// `slotReserve` slots.
    explicit LinkSide(std::uint32_t purgeThreshold, std::uint8_t removalThreshold = 10, std::size_t slotReserve = 100)
        : database(slotReserve, std::max<std::size_t>(slotReserve / 10, 100)),
          lifetime(&accessor, &laneLayerStore, purgeThreshold, removalThreshold, 1)
    {
        lifetime.setLinkDataFilter(&filter);
        laneConverter.setLifetime(&lifetime);
    }
    LinkSide(const LinkSide&) = delete;
    LinkSide& operator=(const LinkSide&) = delete;

    LinkObjectPool linkPool;
    LaneInfoPool lanePool;
    LinkDatabase database;
    LinkDatabaseAccessor accessor{&database};
    LaneConverter laneConverter;
    DatabaseWriter writer{&database, &linkPool, &lanePool, &laneConverter};
    LaneLayerStore laneLayerStore{&accessor, &writer};
    Lifetime lifetime;
    SpatialIndex spatialIndex{&writer, &accessor, &lifetime};
    LinkDataFilter filter{&spatialIndex};
};

}  // namespace hybridmap
