/*
 * Fans each graph call out to the listed outputs by passing a pointer to the matching
 * AbstractGraphOutput method to forEach, which dispatches virtually to each output. An empty list
 * makes every call a no-op.
 */
#include "goc/output/MultiGraphOutput.h"

namespace goc::output {

namespace cge = goc::customgraphelements;

void MultiGraphOutput::open() { forEach(&AbstractGraphOutput::open); }

void MultiGraphOutput::close() { forEach(&AbstractGraphOutput::close); }

void MultiGraphOutput::writeGraphInfo(const GraphInfo& info)
{
    // The template argument must be spelled out: deduction would get const GraphInfo& from the
    // method pointer but plain GraphInfo from the argument, and the conflict would not compile.
    // The reference also avoids copying the list for each output. The vertex and edge calls below
    // need it likewise.
    forEach<const GraphInfo&>(&AbstractGraphOutput::writeGraphInfo, info);
}

void MultiGraphOutput::writePoseVertex(const cge::ZavPoseVertex& vertex)
{
    forEach<const cge::ZavPoseVertex&>(&AbstractGraphOutput::writePoseVertex, vertex);
}

void MultiGraphOutput::writePositionVertex(const cge::ZavPositionVertex& vertex)
{
    forEach<const cge::ZavPositionVertex&>(&AbstractGraphOutput::writePositionVertex, vertex);
}

void MultiGraphOutput::writeLandmarkVertex(const cge::DonuPointLandmarkVertex& vertex)
{
    forEach<const cge::DonuPointLandmarkVertex&>(&AbstractGraphOutput::writeLandmarkVertex, vertex);
}

void MultiGraphOutput::writeEdgeSE2(const goc::graph::EdgeSE2& edge)
{
    forEach<const goc::graph::EdgeSE2&>(&AbstractGraphOutput::writeEdgeSE2, edge);
}

void MultiGraphOutput::writeEdgeSE2PointXY(const goc::graph::EdgeSE2PointXY& edge)
{
    forEach<const goc::graph::EdgeSE2PointXY&>(&AbstractGraphOutput::writeEdgeSE2PointXY, edge);
}

void MultiGraphOutput::writeEdgePointXYSE2(const goc::graph::EdgePointXYSE2& edge)
{
    forEach<const goc::graph::EdgePointXYSE2&>(&AbstractGraphOutput::writeEdgePointXYSE2, edge);
}

}  // namespace goc::output
