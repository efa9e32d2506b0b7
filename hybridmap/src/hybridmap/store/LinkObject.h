// The stored form of one link: its converted middleware data in a chunk of the link object pool.
#pragma once

#include "hybridmap/store/ChunkPool.h"
#include "hybridmap/store/StoredAttributeList.h"
#include "hybridmap/store/StoredBasicLink.h"

#include <cstdint>
#include <vector>

namespace hybridmap {

class LinkObject;
using LinkObjectPool = ChunkPool<LinkObject>;

/// Built in a pool chunk by the database writer, filled by the link attribute conversion, owned
/// by its database slot until the slot is removed. The link's description, attribute lists and
/// end ids are kept compact; the reads give them back in the middleware types.
class LinkObject {
public:
    /// Empty lists, every id invalid, a default BasicLink, no pool.
    LinkObject() = default;
    LinkObject(const LinkObject&) = delete;
    LinkObject& operator=(const LinkObject&) = delete;

    void setPool(LinkObjectPool* owner) { pool = owner; }

    /// Destroys the members and gives the chunk back to its pool under the pool's mutex; an
    /// object without a pool is left alone. The object must not be used afterwards.
    void release();

    GeoPositionList shapePoints;
    std::vector<std::int8_t> slopeCodes;
    GeoPositionList slopePositions;
    StoredBasicLink basicLink;
    StoredAttributeList<Lanes> lanes;
    StoredAttributeList<SpeedLimit> speedLimits;
    StoredAttributeList<unsigned char> zLevels;
    CompactIntersectionId startIntersectionId;
    CompactIntersectionId endIntersectionId;
    LinkObjectPool* pool = nullptr;
};

/// A new LinkObject in a chunk of `pool`, its pool set; null when the pool yields no chunk. A
/// failing construction gives the chunk back and passes the error on.
LinkObject* makeLinkObject(LinkObjectPool& pool);

}  // namespace hybridmap
