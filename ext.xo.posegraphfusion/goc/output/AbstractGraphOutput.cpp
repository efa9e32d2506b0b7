/*
 * Sorts graph elements by runtime type and passes each to the virtual writer that a concrete
 * output supplies. Vertices are chosen by the kind in their metadata and then checked by class,
 * edges by class alone. Whatever matches no writer is dropped without an error.
 */
#include "goc/output/AbstractGraphOutput.h"

#include "customgraphelements/DonuPointLandmarkVertex.h"
#include "customgraphelements/ZavPoseVertex.h"
#include "customgraphelements/ZavPositionVertex.h"
#include "graph/EdgePointXYSE2.h"
#include "graph/EdgeSE2.h"
#include "graph/EdgeSE2PointXY.h"

namespace goc::output {

namespace cge = goc::customgraphelements;

void AbstractGraphOutput::writeVertex(const goc::graph::Vertex* vertex)
{
    // A dynamic_cast of a null pointer gives null, so this one test covers both a missing vertex
    // and missing metadata.
    const auto* info = dynamic_cast<const cge::ZavVertexInfo*>(vertex);
    if (info == nullptr) {
        return;
    }
    switch (info->kind) {
    case cge::kNodePoseVertex:
    case cge::kOtherPoseVertex:
        // The kind is only a claim; the cast confirms the class before the reference is formed.
        if (const auto* pose = dynamic_cast<const cge::ZavPoseVertex*>(vertex)) {
            writePoseVertex(*pose);
        }
        break;
    case cge::kFixedPositionVertex:
        if (const auto* position = dynamic_cast<const cge::ZavPositionVertex*>(vertex)) {
            writePositionVertex(*position);
        }
        break;
    case cge::kLandmarkVertex:
        if (const auto* landmark = dynamic_cast<const cge::DonuPointLandmarkVertex*>(vertex)) {
            writeLandmarkVertex(*landmark);
        }
        break;
    default:
        break;
    }
}

void AbstractGraphOutput::writeEdge(const goc::graph::Edge* edge)
{
    if (const auto* se2 = dynamic_cast<const goc::graph::EdgeSE2*>(edge)) {
        writeEdgeSE2(*se2);
    } else if (const auto* pointToPose = dynamic_cast<const goc::graph::EdgePointXYSE2*>(edge)) {
        writeEdgePointXYSE2(*pointToPose);
    } else if (const auto* poseToPoint = dynamic_cast<const goc::graph::EdgeSE2PointXY*>(edge)) {
        writeEdgeSE2PointXY(*poseToPoint);
    }
}

}  // namespace goc::output
