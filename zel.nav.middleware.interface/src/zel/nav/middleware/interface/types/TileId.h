// Tile of a map database addressed by its number.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_TILEID_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_TILEID_H

#include <cstdint>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {

struct TileId {
    std::uint32_t id = 0;
};

}}}}}  // namespace zel::nav::middleware::interface::types

#endif
