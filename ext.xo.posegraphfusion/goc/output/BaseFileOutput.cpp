/*
 * Gives every element writer an empty body, so an output overrides just those its format needs,
 * and builds the numbered file name from the base name, counter and extension.
 */
#include "goc/output/BaseFileOutput.h"

#include <cstdio>

namespace goc::output {

namespace cge = goc::customgraphelements;

void BaseFileOutput::writeGraphInfo(const GraphInfo& /*info*/) {}
void BaseFileOutput::writePoseVertex(const cge::ZavPoseVertex& /*vertex*/) {}
void BaseFileOutput::writePositionVertex(const cge::ZavPositionVertex& /*vertex*/) {}
void BaseFileOutput::writeLandmarkVertex(const cge::DonuPointLandmarkVertex& /*vertex*/) {}
void BaseFileOutput::writeEdgeSE2(const goc::graph::EdgeSE2& /*edge*/) {}
void BaseFileOutput::writeEdgeSE2PointXY(const goc::graph::EdgeSE2PointXY& /*edge*/) {}
void BaseFileOutput::writeEdgePointXYSE2(const goc::graph::EdgePointXYSE2& /*edge*/) {}

std::string BaseFileOutput::getNumberedBaseName() const
{
    // Four digits is a minimum: 12345 is written in full, and 16 characters hold any 32-bit value
    // with its sign.
    char number[16];
    std::snprintf(number, sizeof number, "%04d", static_cast<int>(m_fileCounter));
    return m_baseFileName + number;
}

std::string BaseFileOutput::getFileName() const { return getNumberedBaseName() + "." + getFileExtension(); }

}  // namespace goc::output
