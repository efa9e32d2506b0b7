// Default bodies of the lane query: each reports its declaration as not implemented.
#include "zel/nav/middleware/interface/query/lane/LaneQuery.h"

#include <string>

#include "zel/common/errors/NotImplementedException.h"
#include "zel/nav/middleware/interface/types/TileId.h"
#include "zel/nav/middleware/interface/types/geo/PackedTileId.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace query { namespace lane {

namespace {

// Gives the operations of LaneQuery a default body that throws instead of returning a result. Each
// body passes one of the fixed texts below to a local helper, and the helper raises
// NotImplementedException with that text unchanged. The arguments are unnamed and never read, so
// their content, a null hdType included, has no effect on the outcome. No state is kept and no
// call order is needed. A provider that overrides an operation replaces its body, and a call to
// one it leaves alone ends in the exception.
const char* const kGetLaneInfoByFeature =
    "::zel::nav::middleware::interface::types::lane::LinkLaneInfo::SharedPtr getLaneInfo(const "
    "::zel::nav::middleware::interface::types::common::DirectedRoadFeatureId & "
    "roadFeatureId,zel::nav::middleware::interface::types::lane::HDLaneType* hdType)"
    "not implemented in middleware interface!";
// Adjacent literals are joined with nothing in between, so a space wanted at a break must sit
// inside one of the pieces: "const " followed by "::zel" reads "const ::zel".
const char* const kGetLaneInfoByTile =
    "::zel::nav::middleware::interface::types::lane::LinkLaneInfo::PtrVector getLaneInfo(const "
    "::zel::nav::middleware::interface::types::TileId & tileId) not implemented in middleware interface!";
const char* const kGetLaneInfos =
    "std::vector<::zel::nav::middleware::interface::types::lane::LinkLaneInfo::SharedPtr> getLaneInfos(const "
    "::zel::nav::middleware::interface::types::common::DirectedRoadFeatureId & "
    "directedLinkId,zel::nav::middleware::interface::types::lane::HDLaneType* hdType)"
    "not implemented in middleware interface!";
const char* const kGetLaneInfoByPackedTile =
    "::zel::nav::middleware::interface::types::lane::LinkLaneInfo::PtrVector getLaneInfo(const "
    "::zel::nav::middleware::interface::types::PackedTileId & packedTileId) not implemented in middleware "
    "interface!";
const char* const kGetBaseTileHeight =
    "int32_t getBaseTileHeight(const ::zel::nav::middleware::interface::types::TileId & tileId) not implemented "
    "in middleware interface!";
const char* const kTransformGlobalRoadFeatureId =
    "types::common::SimpleRoadFeatureId transformGlobalRoadFeatureId(const types::common::GlobalRoadFeatureId & "
    "id) not implemented in middleware interface!";
const char* const kGetTileIdFromGlobalRoadFeatureId =
    "uint32_t getTileIdFromGlobalRoadFeatureID(const types::common::GlobalRoadFeatureId & id) not implemented in "
    "middleware interface!";
const char* const kGetLinkId =
    "uint32_t getLinkId(types::common::GlobalRoadFeatureId const& rfId) not implemented in middleware interface!";

// The noreturn attribute tells the compiler that control never comes back, which is why the
// callers below can have a result type and no return statement. It must keep throwing on every
// path, since returning from a noreturn function is undefined behaviour.
[[noreturn]] void notImplemented(const char* declaration) {
    throw zel::common::errors::NotImplementedException(declaration);
}

}  // namespace

types::lane::LinkLaneInfo::SharedPtr LaneQuery::getLaneInfo(const types::common::DirectedRoadFeatureId&,
                                                            types::lane::HDLaneType*) {
    notImplemented(kGetLaneInfoByFeature);
}

types::lane::LinkLaneInfo::SharedPtr LaneQuery::getLaneInfo(const types::common::GlobalRoadFeatureId&,
                                                            types::lane::HDLaneType*) {
    notImplemented(kGetLaneInfoByFeature);
}

// Throws rather than returning an empty vector, so a caller can tell an unsupported query from a
// tile without lanes.
types::lane::LinkLaneInfo::PtrVector LaneQuery::getLaneInfo(const types::TileId&) {
    notImplemented(kGetLaneInfoByTile);
}

std::vector<types::lane::LinkLaneInfo::SharedPtr> LaneQuery::getLaneInfos(const types::common::DirectedRoadFeatureId&,
                                                                          types::lane::HDLaneType*) {
    notImplemented(kGetLaneInfos);
}

// Has its own text, so the message shows whether the packed or the plain tile id overload was
// reached.
types::lane::LinkLaneInfo::PtrVector LaneQuery::getLaneInfo(const types::PackedTileId&) {
    notImplemented(kGetLaneInfoByPackedTile);
}

// A returned 0 could be taken for a real height, so the exception is the only outcome here.
std::int32_t LaneQuery::getBaseTileHeight(const types::TileId&) { notImplemented(kGetBaseTileHeight); }

types::common::SimpleRoadFeatureId LaneQuery::transformGlobalRoadFeatureId(const types::common::GlobalRoadFeatureId&) {
    notImplemented(kTransformGlobalRoadFeatureId);
}

std::uint32_t LaneQuery::getTileIdFromGlobalRoadFeatureID(const types::common::GlobalRoadFeatureId&) {
    notImplemented(kGetTileIdFromGlobalRoadFeatureId);
}

// No GlobalLinkId is built before the throw, so the body does not depend on how that type is
// constructed.
types::routing::GlobalLinkId LaneQuery::getLinkId(const types::common::GlobalRoadFeatureId&) {
    notImplemented(kGetLinkId);
}

}  // namespace lane
}  // namespace query
}}}}  // namespace zel::nav::middleware::interface
