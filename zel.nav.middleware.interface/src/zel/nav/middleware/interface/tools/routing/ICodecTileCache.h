// Cache of decoded map tiles that a routing query may keep between attribute queries.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TOOLS_ROUTING_ICODECTILECACHE_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TOOLS_ROUTING_ICODECTILECACHE_H

namespace zel { namespace nav { namespace middleware { namespace interface { namespace tools { namespace routing {

class ICodecTileCache {
public:
    virtual ~ICodecTileCache() = default;
    /// Drops what the cache holds.
    virtual void flush() = 0;
};

}  // namespace routing
}  // namespace tools
}}}}  // namespace zel::nav::middleware::interface

#endif
