// Short names of the middleware and map-data types that the hybrid map works in.
#pragma once

#include "zel/nav/middleware/interface/types/DomainId.h"
#include "zel/nav/middleware/interface/types/geo/GeoBox.h"
#include "zel/nav/middleware/interface/types/geo/GeoLine.h"
#include "zel/nav/middleware/interface/types/geo/GeoPosition.h"
#include "zel/nav/middleware/interface/types/routing/BasicLink.h"
#include "zel/nav/middleware/interface/types/routing/GlobalIntersectionId.h"
#include "zel/nav/middleware/interface/types/routing/GlobalLinkId.h"
#include "zel/nav/middleware/interface/types/routing/GlobalLinkIdHash.h"
#include "zel/nav/middleware/interface/types/routing/Intersection.h"
#include "zel/nav/middleware/interface/types/routing/extended/LinkIdAttributeList.h"
#include "zel/nav/middleware/interface/types/routing/extended/SpeedLimit.h"

#include "xog/services/lvm2/datatypes/LayerElements.h"

#include <boost/pool/pool_alloc.hpp>

#include <vector>

namespace hybridmap {

namespace mw = zel::nav::middleware::interface::types;
namespace lvm2 = xog::services::lvm2::datatypes;

using mw::DomainId;
using mw::GeoBox;
using mw::GeoLine;
using mw::GeoPosition;
using mw::routing::BasicLink;
using mw::routing::GlobalIntersectionId;
using mw::routing::GlobalLinkId;
using mw::routing::GlobalLinkIdFnvHash;
using mw::routing::Intersection;
using mw::routing::extended::Lanes;
using mw::routing::extended::LinkIdAttributeList;
using mw::routing::extended::SpeedLimit;

/// Positions of stored links: one process-wide pool of 8-byte chunks, blocks from 32 chunks on.
using GeoPositionAllocator = boost::pool_allocator<GeoPosition, boost::default_user_allocator_new_delete,
                                                   boost::details::pool::default_mutex, 32, 0>;
using GeoPositionList = std::vector<GeoPosition, GeoPositionAllocator>;

}  // namespace hybridmap
