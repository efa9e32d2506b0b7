/*
 * Turns each vertex into a point feature and each edge into a line feature of a GML exporter.
 * Opening clears the exporter and gives it the file name and columns, the writes add features, and
 * closing saves them and advances the file counter. Every feature carries one text value per
 * column, in the order shared by the Column enum and columns(), so those two must change together.
 */
#include "goc/output/GmlFileOutput.h"

#include "customgraphelements/DonuPointLandmarkVertex.h"
#include "customgraphelements/ZavPoseVertex.h"
#include "customgraphelements/ZavPositionVertex.h"
#include "goc/output/EdgeEnd.h"
#include "graph/EdgePointXYSE2.h"
#include "graph/EdgeSE2.h"
#include "graph/EdgeSE2PointXY.h"

#include <cstdio>

namespace goc::output {

namespace cge = goc::customgraphelements;

namespace {
/// Each value is cut to this many characters.
constexpr std::size_t kValueLength = 20;

/// Positions of the values, as in columns().
enum Column : std::size_t { kTimestamp, kSourceId, kVertexId, kSecondVertexId, kTheta, kNumObservations, kColumns };

// The buffer holds 20 characters and the terminator, and snprintf cuts whatever is longer. Any
// 64-bit time fits, as the longest has 20 characters with its sign, but a pair of long source ids
// can lose its end.
template <typename... Args>
std::string format(const char* pattern, Args... args)
{
    char text[kValueLength + 1];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

/// The values every vertex feature has: time, source and id; the rest empty.
std::vector<std::string> vertexValues(const cge::ZavVertexInfo& info, int id)
{
    std::vector<std::string> values(kColumns);
    values[kTimestamp] = format("%lld", static_cast<long long>(info.timestamp));
    values[kSourceId] = format("%d", static_cast<int>(info.sourceId));
    values[kVertexId] = format("%d", id);
    return values;
}
}  // namespace

GmlFileOutput::GmlFileOutput(std::string baseFileName) : BaseFileOutput(std::move(baseFileName)) {}

const GMLExporter::ColumnDefinitions& GmlFileOutput::columns()
{
    // Built once on first use and then shared, so the returned reference stays valid between
    // dumps.
    static const GMLExporter::ColumnDefinitions definitions = {
        {GMLExporter::kStringColumn, "Timestamp"}, {GMLExporter::kStringColumn, "Source ID"},
        {GMLExporter::kStringColumn, "Vertex ID"}, {GMLExporter::kStringColumn, "2nd Vertex ID"},
        {GMLExporter::kDoubleColumn, "Theta"},     {GMLExporter::kStringColumn, "NumObservations"},
    };
    return definitions;
}

void GmlFileOutput::open()
{
    // Features of an earlier dump must go first, or they would be saved again under the new file
    // name.
    m_exporter.clear();
    m_exporter.setFileName(getFileName());
    m_exporter.createXMLConfiguration(columns());
}

void GmlFileOutput::close()
{
    m_exporter.save();
    advanceFileCounter();
}

void GmlFileOutput::writePoseVertex(const cge::ZavPoseVertex& vertex)
{
    std::vector<std::string> values = vertexValues(vertex, vertex.id());
    // Of the three vertex types only poses fill Theta; the others leave the empty text from
    // vertexValues.
    values[kTheta] = format("%f", vertex.estimate().theta());
    m_exporter.addFeature({vertex.estimate().x(), vertex.estimate().y()}, values);
}

void GmlFileOutput::writePositionVertex(const cge::ZavPositionVertex& vertex)
{
    m_exporter.addFeature({vertex.estimate().x(), vertex.estimate().y()}, vertexValues(vertex, vertex.id()));
}

void GmlFileOutput::writeLandmarkVertex(const cge::DonuPointLandmarkVertex& vertex)
{
    std::vector<std::string> values = vertexValues(vertex, vertex.id());
    // The observation count is filled for landmarks only.
    values[kNumObservations] = format("%d", static_cast<int>(vertex.getNumObservations()));
    m_exporter.addFeature({vertex.estimate().x(), vertex.estimate().y()}, values);
}

// The three edge types share one path because the line joins the current estimates of both
// vertices; the edge's measurement is not used.
void GmlFileOutput::writeEdgeSE2(const goc::graph::EdgeSE2& edge) { writeLine(edge); }
void GmlFileOutput::writeEdgeSE2PointXY(const goc::graph::EdgeSE2PointXY& edge) { writeLine(edge); }
void GmlFileOutput::writeEdgePointXYSE2(const goc::graph::EdgePointXYSE2& edge) { writeLine(edge); }

void GmlFileOutput::writeLine(const goc::graph::Edge& edge)
{
    const auto ends = edgeEnds(edge);
    // An edge is left out when an end is neither pose nor point, or has no metadata to supply time
    // and source.
    if (!ends || ends->first.info == nullptr || ends->second.info == nullptr) {
        return;
    }
    const EdgeEnd& a = ends->first;
    const EdgeEnd& b = ends->second;
    std::vector<std::string> values(kColumns);
    // The line takes its time from the second vertex, while the source column names both ends:
    // sources 1 and 12 give "1 -> 12".
    values[kTimestamp] = format("%lld", static_cast<long long>(b.info->timestamp));
    values[kSourceId] = format("%d -> %d", static_cast<int>(a.info->sourceId), static_cast<int>(b.info->sourceId));
    values[kVertexId] = format("%d", a.id);
    values[kSecondVertexId] = format("%d", b.id);
    // Four coordinates, first end then second, make the line; the vertex features pass two.
    m_exporter.addFeature({a.position.x(), a.position.y(), b.position.x(), b.position.y()}, values);
}

}  // namespace goc::output
