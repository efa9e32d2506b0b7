/*
 * Ties the tag of each graph element type to a function that builds its creator, and fills a
 * factory from that table. Creators are built only at registration, so the table itself owns
 * nothing.
 */
#include "GraphElementTypes.h"

#include "customgraphelements/ZavPoseVertex.h"
#include "customgraphelements/ZavPositionVertex.h"
#include "graph/EdgePointXYSE2.h"
#include "graph/EdgeSE2.h"
#include "graph/EdgeSE2PointXY.h"
#include "graph/VertexPointXY.h"
#include "graph/VertexSE2.h"

namespace goc::lib {

namespace {

// Each instance has the signature that makeCreator points to, and every call makes a new creator
// that the caller owns.
template <typename T>
std::unique_ptr<goc::graph::ElementCreator> creatorOf()
{
    return std::make_unique<goc::graph::TypedElementCreator<T>>();
}

}  // namespace

// The length is part of the type, so another entry also needs the 7 changed here and in the
// header.
const std::array<GraphElementType, 7> kGraphElementTypes{{
    {goc::graph::kVertexSE2Tag, &creatorOf<goc::graph::VertexSE2>},
    {goc::graph::kEdgeSE2Tag, &creatorOf<goc::graph::EdgeSE2>},
    {goc::graph::kVertexPointXYTag, &creatorOf<goc::graph::VertexPointXY>},
    {goc::graph::kEdgeSE2PointXYTag, &creatorOf<goc::graph::EdgeSE2PointXY>},
    {"ZavPoseVertex", &creatorOf<goc::customgraphelements::ZavPoseVertex>},
    {"ZavPositionVertex", &creatorOf<goc::customgraphelements::ZavPositionVertex>},
    {goc::graph::kEdgePointXYSE2Tag, &creatorOf<goc::graph::EdgePointXYSE2>},
}};

std::vector<std::string> registerGraphElementTypes(goc::graph::Factory& factory)
{
    std::vector<std::string> registered;
    for (const GraphElementType& type : kGraphElementTypes) {
        // The test for a known tag comes first, so no creator is built for it. A tag that the
        // factory refuses is left out of the result.
        if (!factory.knows(type.tag) && factory.registerType(type.tag, type.makeCreator())) {
            registered.emplace_back(type.tag);
        }
    }
    return registered;
}

}  // namespace goc::lib
