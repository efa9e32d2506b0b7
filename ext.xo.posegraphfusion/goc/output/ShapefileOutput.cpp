/*
 * Writes a graph through shapelib into a vertex layer and an edge layer, each a pair of shape file
 * and attribute table. open creates both and remembers the column numbers; each write appends a
 * shape first and then uses its record number as the table row, which keeps geometry and
 * attributes aligned. close releases the handles and moves on to the next file number. Null
 * handles and negative numbers carry failures through, so the write methods need no separate error
 * state.
 */
#include "goc/output/ShapefileOutput.h"

#include "customgraphelements/DonuPointLandmarkVertex.h"
#include "customgraphelements/ZavPoseVertex.h"
#include "customgraphelements/ZavPositionVertex.h"
#include "goc/output/EdgeEnd.h"
#include "graph/EdgePointXYSE2.h"
#include "graph/EdgeSE2.h"
#include "graph/EdgeSE2PointXY.h"
#include "zav/util/StreamLogger.h"

#include <string>

namespace goc::output {

namespace cge = goc::customgraphelements;

namespace {
constexpr const char* kVertexLayerSuffix = "vtx";
constexpr const char* kEdgeLayerSuffix = "edge";
constexpr const char* kSourceName = "ShapefileOutput";
constexpr const char* kLayerNotCreated = "[open] cannot create the shapefile layer ";
constexpr std::int32_t kErrorLevel = 2;

struct FieldDefinition {
    const char* name;
    DBFFieldType type;
    int width;
    int decimals;
};

// Twenty characters hold any 64-bit integer in decimal, sign included, which would not fit the int
// that shapelib's integer attributes take.
constexpr FieldDefinition kTimestampField = {"Timestamp", FTString, 20, 0};
// Three decimals: an angle of -1.5708 is stored as -1.571.
constexpr FieldDefinition kThetaField = {"Theta", FTDouble, 7, 3};
// Eleven characters fit any 32-bit integer, down to -2147483648.
constexpr FieldDefinition kVertexIdField = {"Vertex ID", FTInteger, 11, 0};
constexpr FieldDefinition kSourceIdField = {"Source ID", FTInteger, 11, 0};
constexpr FieldDefinition kObservationsField = {"Landmark Observations", FTInteger, 11, 0};
constexpr FieldDefinition kFromVertexField = {"from Vtx ID", FTInteger, 11, 0};
constexpr FieldDefinition kToVertexField = {"to Vtx ID", FTInteger, 11, 0};

// The column number shapelib assigns, or -1 without a table, which canWrite later rejects.
int addField(DBFHandle dbf, const FieldDefinition& field)
{
    return dbf != nullptr ? DBFAddField(dbf, field.name, field.type, field.width, field.decimals) : -1;
}

/// Appends a shape; its record number, or -1.
int appendShape(SHPHandle shp, int shapeType, int count, const double* x, const double* y)
{
    if (shp == nullptr) {
        return -1;
    }
    SHPObject* shape = SHPCreateSimpleObject(shapeType, count, x, y, nullptr);
    if (shape == nullptr) {
        return -1;
    }
    // Passing -1 as the record number appends. Numbers start at 0, so the third vertex gets record
    // 2 in the shape file and row 2 in the table.
    const int record = SHPWriteObject(shp, -1, shape);
    // The shape is released whether or not the write succeeded; only the number is needed
    // afterwards.
    SHPDestroyObject(shape);
    return record;
}

void reportLayerNotCreated(const std::string& name)
{
    ZAV::util::StreamLogger::global().message(kErrorLevel, 0, kSourceName, __LINE__)
        << kLayerNotCreated << name << std::endl;
}

// A failed shape gives record -1 and so adds no table row, which would otherwise shift later rows
// against their shapes.
bool canWrite(DBFHandle dbf, int record, int field) { return dbf != nullptr && record >= 0 && field >= 0; }
}  // namespace

ShapefileOutput::ShapefileOutput(std::string baseFileName) : BaseFileOutput(std::move(baseFileName)) {}

ShapefileOutput::~ShapefileOutput() { closeLayers(); }

std::string ShapefileOutput::getLayerFileName(const std::string& suffix) const
{
    return getNumberedBaseName() + suffix;
}

void ShapefileOutput::open()
{
    // Releases the handles of an earlier open that was not followed by close; they would leak when
    // overwritten below. The counter does not move in that case.
    closeLayers();
    const std::string vertexLayer = getLayerFileName(kVertexLayerSuffix);
    m_vertexShp = SHPCreate(vertexLayer.c_str(), SHPT_POINT);
    m_vertexDbf = DBFCreate(vertexLayer.c_str());
    m_timestampField = addField(m_vertexDbf, kTimestampField);
    m_thetaField = addField(m_vertexDbf, kThetaField);
    m_vertexIdField = addField(m_vertexDbf, kVertexIdField);
    m_sourceIdField = addField(m_vertexDbf, kSourceIdField);
    m_observationsField = addField(m_vertexDbf, kObservationsField);
    // The two halves can fail separately. Without the table, shapes are still written but have no
    // attributes; without the shape file, neither is written.
    if (m_vertexShp == nullptr || m_vertexDbf == nullptr) {
        reportLayerNotCreated(vertexLayer);
    }

    const std::string edgeLayer = getLayerFileName(kEdgeLayerSuffix);
    m_edgeShp = SHPCreate(edgeLayer.c_str(), SHPT_ARC);
    m_edgeDbf = DBFCreate(edgeLayer.c_str());
    m_fromVertexField = addField(m_edgeDbf, kFromVertexField);
    m_toVertexField = addField(m_edgeDbf, kToVertexField);
    if (m_edgeShp == nullptr || m_edgeDbf == nullptr) {
        reportLayerNotCreated(edgeLayer);
    }
}

void ShapefileOutput::close()
{
    closeLayers();
    advanceFileCounter();
}

void ShapefileOutput::writePoseVertex(const cge::ZavPoseVertex& vertex)
{
    const int record = writeVertexRecord(vertex.estimate().x(), vertex.estimate().y(), vertex, vertex.id());
    if (canWrite(m_vertexDbf, record, m_thetaField)) {
        DBFWriteDoubleAttribute(m_vertexDbf, record, m_thetaField, vertex.estimate().theta());
    }
}

void ShapefileOutput::writePositionVertex(const cge::ZavPositionVertex& vertex)
{
    const int record = writeVertexRecord(vertex.estimate().x(), vertex.estimate().y(), vertex, vertex.id());
    if (canWrite(m_vertexDbf, record, m_thetaField)) {
        // A position has no heading, so its Theta is an explicit 0; landmark rows leave that
        // column unwritten.
        DBFWriteDoubleAttribute(m_vertexDbf, record, m_thetaField, 0.0);
    }
}

void ShapefileOutput::writeLandmarkVertex(const cge::DonuPointLandmarkVertex& vertex)
{
    const int record = writeVertexRecord(vertex.estimate().x(), vertex.estimate().y(), vertex, vertex.id());
    if (canWrite(m_vertexDbf, record, m_observationsField)) {
        DBFWriteIntegerAttribute(m_vertexDbf, record, m_observationsField, vertex.getNumObservations());
    }
}

void ShapefileOutput::writeEdgeSE2(const goc::graph::EdgeSE2& edge) { writeLine(edge); }
void ShapefileOutput::writeEdgeSE2PointXY(const goc::graph::EdgeSE2PointXY& edge) { writeLine(edge); }
void ShapefileOutput::writeEdgePointXYSE2(const goc::graph::EdgePointXYSE2& edge) { writeLine(edge); }

// Writes the columns common to the three vertex kinds; the caller uses the returned record to add
// its own column to the same row.
int ShapefileOutput::writeVertexRecord(double x, double y, const cge::ZavVertexInfo& info, int id)
{
    // A point is passed as arrays of length one, hence the addresses of the parameters.
    const int record = appendShape(m_vertexShp, SHPT_POINT, 1, &x, &y);
    if (canWrite(m_vertexDbf, record, m_timestampField)) {
        DBFWriteStringAttribute(m_vertexDbf, record, m_timestampField, std::to_string(info.timestamp).c_str());
    }
    if (canWrite(m_vertexDbf, record, m_vertexIdField)) {
        DBFWriteIntegerAttribute(m_vertexDbf, record, m_vertexIdField, id);
    }
    if (canWrite(m_vertexDbf, record, m_sourceIdField)) {
        DBFWriteIntegerAttribute(m_vertexDbf, record, m_sourceIdField, info.sourceId);
    }
    return record;
}

void ShapefileOutput::writeLine(const goc::graph::Edge& edge)
{
    const auto ends = edgeEnds(edge);
    // Leaving before appendShape keeps a skipped edge from using up a record number.
    if (!ends) {
        return;
    }
    const double x[2] = {ends->first.position.x(), ends->second.position.x()};
    const double y[2] = {ends->first.position.y(), ends->second.position.y()};
    const int record = appendShape(m_edgeShp, SHPT_ARC, 2, x, y);
    if (canWrite(m_edgeDbf, record, m_fromVertexField)) {
        DBFWriteIntegerAttribute(m_edgeDbf, record, m_fromVertexField, ends->first.id);
    }
    if (canWrite(m_edgeDbf, record, m_toVertexField)) {
        DBFWriteIntegerAttribute(m_edgeDbf, record, m_toVertexField, ends->second.id);
    }
}

// Handles are reset to null after closing, so the destructor can follow close without closing
// twice, and a write arriving between close and the next open finds no layer and does nothing.
void ShapefileOutput::closeLayers()
{
    if (m_vertexShp != nullptr) {
        SHPClose(m_vertexShp);
        m_vertexShp = nullptr;
    }
    if (m_vertexDbf != nullptr) {
        DBFClose(m_vertexDbf);
        m_vertexDbf = nullptr;
    }
    if (m_edgeShp != nullptr) {
        SHPClose(m_edgeShp);
        m_edgeShp = nullptr;
    }
    if (m_edgeDbf != nullptr) {
        DBFClose(m_edgeDbf);
        m_edgeDbf = nullptr;
    }
}

}  // namespace goc::output
