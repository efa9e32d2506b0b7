// The GML and shapefile graph outputs: what each dump's document and layers hold.
#include "goc/output/GmlFileOutput.h"
#include "goc/output/ShapefileOutput.h"
#include "goc/output/testsupport/TestGraph.h"
#include "zav/util/StreamLogger.h"

#include <gtest/gtest.h>
#include <shapefil.h>
#include <tinyxml.h>

namespace goc::output {
namespace {

using testsupport::readLines;
using testsupport::TempDir;
using testsupport::TestGraph;

using Properties = std::vector<std::pair<std::string, std::string>>;

// One feature as plain text, so that tests compare what the file holds, including number
// formatting. The geometry is the element name, and the properties keep their document order.
struct GmlFeature {
    std::string geometry;
    std::string coordinates;
    Properties properties;
};

// Returns the features in document order and, if a pointer is given, stores the number of column
// definitions there. A file that does not load or lacks the landmarks element is reported as a
// test failure and gives an empty list.
std::vector<GmlFeature> readFeatures(const std::string& path, int* columnCount = nullptr)
{
    TiXmlDocument document;
    EXPECT_TRUE(document.LoadFile(path)) << path;
    // A TiXmlHandle passes a missing element along as null, so the chains below need one null
    // check at their end instead of one per step.
    const TiXmlHandle root = TiXmlHandle(&document).FirstChildElement("KDXDataFile");
    if (columnCount != nullptr) {
        *columnCount = 0;
        for (const TiXmlElement* c = root.FirstChildElement("KDXGMLInputTemplate")
                                         .FirstChildElement("ColumnDefinitions")
                                         .FirstChildElement("column")
                                         .ToElement();
             c != nullptr; c = c->NextSiblingElement("column")) {
            ++*columnCount;
        }
    }
    const TiXmlElement* landmarks = root.FirstChildElement("featureCollection").FirstChildElement("landmarks").ToElement();
    EXPECT_NE(landmarks, nullptr);
    std::vector<GmlFeature> features;
    // EXPECT_NE goes on after a failure, and the ASSERT macros cannot be used in a function that
    // returns a value, so null has to be handled here.
    if (landmarks == nullptr) {
        return features;
    }
    for (const TiXmlElement* f = landmarks->FirstChildElement("feature"); f; f = f->NextSiblingElement("feature")) {
        GmlFeature feature;
        // TiXmlHandle takes a non-const node, hence the cast; nothing is modified. The first child
        // is taken whatever its name, so points and lines are read alike.
        const TiXmlElement* shape = TiXmlHandle(const_cast<TiXmlElement*>(f)).FirstChildElement("geometry").FirstChildElement().ToElement();
        if (shape != nullptr) {
            feature.geometry = shape->Value();
            const TiXmlElement* text = shape->FirstChildElement("gml:coordinates");
            // GetText returns null for an element without text, and a string must not be built
            // from null.
            feature.coordinates = text != nullptr && text->GetText() != nullptr ? text->GetText() : "";
        }
        for (const TiXmlElement* p = f->FirstChildElement("property"); p; p = p->NextSiblingElement("property")) {
            // The name attribute has to be present, as it goes into a string unchecked. An empty
            // property is kept with an empty value, so columns stay comparable by position.
            feature.properties.emplace_back(p->Attribute("name"), p->GetText() != nullptr ? p->GetText() : "");
        }
        features.push_back(feature);
    }
    return features;
}

// Pairs the values with the column names by position, for comparison with GmlFeature::properties.
// At most six values may be passed, one per name; an empty string means the property is there
// without text.
Properties row(const std::vector<std::string>& values)
{
    static const char* const names[] = {"Timestamp", "Source ID", "Vertex ID", "2nd Vertex ID", "Theta",
                                        "NumObservations"};
    Properties properties;
    for (std::size_t i = 0; i < values.size(); ++i) {
        properties.emplace_back(names[i], values[i]);
    }
    return properties;
}

// ---- GML ----

TEST(GmlOutput, AnEmptyDumpIsAWholeDocumentWithSixColumnsAndNoStandaloneAttribute)
{
    TempDir dir;
    GmlFileOutput output(dir.file("graph"));
    TestGraph().dump(output);
    int columns = 0;
    EXPECT_TRUE(readFeatures(dir.file("graph0000.gml"), &columns).empty());
    EXPECT_EQ(columns, 6);
    const std::vector<std::string> lines = readLines(dir.file("graph0000.gml"));
    ASSERT_FALSE(lines.empty());
    // TinyXML would print a standalone attribute inside this declaration if one were set, so the
    // whole line is compared.
    EXPECT_EQ(lines[0], "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>");
    EXPECT_EQ(output.getFileCounter(), 1);
}

TEST(GmlOutput, VerticesArePointsAndEdgesTwoPointLinesWithTheirValues)
{
    TempDir dir;
    TestGraph graph;
    auto& pose = graph.pose(3, 1.5, 2.25, 0.5, 1, 1500000000000000);
    auto& position = graph.position(4, 3, 4, 11, 77);
    auto& landmark = graph.landmark(5, -1, 0.125, 3, 4, 9);
    // An edge from a pose to itself is still a line; its two points are simply equal, as the
    // coordinates of feature 3 show.
    graph.edgeSE2(pose, pose, goc::graph::SE2());
    graph.pointEdge<goc::graph::EdgeSE2PointXY>(pose, position, Eigen::Vector2d(1, 1));
    graph.pointEdge<goc::graph::EdgePointXYSE2>(landmark, pose, Eigen::Vector2d(1, 1));
    auto& loose = graph.edgeSE2(pose, pose, goc::graph::SE2());
    // With one end missing there is no second point to draw. The edge gives no feature: 3 vertices
    // plus 3 complete edges make the 6 expected below.
    loose.setVertex(1, nullptr);
    GmlFileOutput output(dir.file("graph"));
    graph.dump(output);

    const std::vector<GmlFeature> features = readFeatures(dir.file("graph0000.gml"));
    ASSERT_EQ(features.size(), 6u);
    EXPECT_EQ(features[0].geometry, "gml:Point");
    EXPECT_EQ(features[0].coordinates, "1.5,2.25");
    // Theta is printed with six decimals, whereas the coordinates above appear as short as
    // possible. The second vertex ID and the observation count stay empty for a pose.
    EXPECT_EQ(features[0].properties, row({"1500000000000000", "1", "3", "", "0.500000", ""}));
    EXPECT_EQ(features[1].coordinates, "3,4");
    EXPECT_EQ(features[1].properties, row({"77", "11", "4", "", "", ""}));
    EXPECT_EQ(features[2].coordinates, "-1,0.125");
    EXPECT_EQ(features[2].properties, row({"9", "4", "5", "", "", "3"}));
    EXPECT_EQ(features[3].geometry, "gml:LineString");
    EXPECT_EQ(features[3].coordinates, "1.5,2.25 1.5,2.25");
    EXPECT_EQ(features[4].coordinates, "1.5,2.25 3,4");
    // An edge takes the timestamp of its second vertex: 77 from the position here, and the pose's
    // 1500000000000000 in feature 5, where the pose is the second end. The source column joins
    // both source IDs in the same order.
    EXPECT_EQ(features[4].properties, row({"77", "1 -> 11", "3", "4", "", ""}));
    EXPECT_EQ(features[5].coordinates, "-1,0.125 1.5,2.25");
    EXPECT_EQ(features[5].properties, row({"1500000000000000", "4 -> 1", "5", "3", "", ""}));
}

TEST(GmlOutput, ValuesAreCutToTwentyCharactersAndAnEdgeWithoutMetadataIsLeftOut)
{
    TempDir dir;
    TestGraph graph;
    auto& pose = graph.pose(1, 0, 0, 123456789012345.0);
    // A plain VertexSE2 carries no source or timestamp, so the edge to it has no values to write.
    // It is also not added to the graph, which leaves the pose as the single feature.
    goc::graph::VertexSE2 plain;
    plain.setId(2);
    graph.edgeSE2(pose, plain, goc::graph::SE2());
    GmlFileOutput output(dir.file("graph"));
    graph.dump(output);
    const std::vector<GmlFeature> features = readFeatures(dir.file("graph0000.gml"));
    ASSERT_EQ(features.size(), 1u);
    // With six decimals the text would be 15 + 1 + 6 = 22 characters long; the cut at 20 drops the
    // last two zeros.
    EXPECT_EQ(features[0].properties[4].second, "123456789012345.0000");
}

TEST(GmlOutput, AFileThatCannotBeSavedStillAdvancesTheCounter)
{
    GmlFileOutput output("/nonexistent-directory/graph");
    TestGraph().dump(output);
    // The number is used up although nothing was saved, so a later dump would go on with 0001.
    EXPECT_EQ(output.getFileCounter(), 1);
}

// ---- shapefile ----

struct Layer {
    // The values stay at -1 when the file cannot be opened, so a missing layer is not mistaken for
    // an empty one with 0 entities.
    int entities = -1;
    int shapeType = -1;
    std::vector<std::string> fields;
};

// Reads the geometry and the attribute table separately, each if it opens. The base path has no
// extension; shapelib finds the .shp, .shx and .dbf files from it.
Layer readLayer(const std::string& base)
{
    Layer layer;
    SHPHandle shp = SHPOpen(base.c_str(), "rb");
    if (shp != nullptr) {
        SHPGetInfo(shp, &layer.entities, &layer.shapeType, nullptr, nullptr);
        SHPClose(shp);
    }
    DBFHandle dbf = DBFOpen(base.c_str(), "rb");
    if (dbf != nullptr) {
        for (int i = 0; i < DBFGetFieldCount(dbf); ++i) {
            // Room for the longest name shapelib returns plus the terminating zero.
            char name[XBASE_FLDNAME_LEN_READ + 1] = {};
            DBFGetFieldInfo(dbf, i, name, nullptr, nullptr);
            layer.fields.emplace_back(name);
        }
        DBFClose(dbf);
    }
    return layer;
}

TEST(ShapefileOutput, AnEmptyDumpLeavesTwoValidEmptyLayersWithTheirFields)
{
    TempDir dir;
    ShapefileOutput output(dir.file("track"));
    TestGraph().dump(output);
    // A layer consists of geometry, index and attribute table; readers need the set together, so
    // an empty dump has to leave all three.
    for (const char* ext : {"shp", "shx", "dbf"}) {
        EXPECT_TRUE(dir.exists(std::string("track0000vtx.") + ext)) << ext;
        EXPECT_TRUE(dir.exists(std::string("track0000edge.") + ext)) << ext;
    }
    const Layer vertices = readLayer(dir.file("track0000vtx"));
    EXPECT_EQ(vertices.entities, 0);
    EXPECT_EQ(vertices.shapeType, SHPT_POINT);
    // Field names in a .dbf file hold at most 10 characters, so longer ones arrive cut: "Landmark
    // O" is exactly 10 long.
    EXPECT_EQ(vertices.fields, (std::vector<std::string>{"Timestamp", "Theta", "Vertex ID", "Source ID", "Landmark O"}));
    const Layer edges = readLayer(dir.file("track0000edge"));
    EXPECT_EQ(edges.entities, 0);
    EXPECT_EQ(edges.shapeType, SHPT_ARC);
    EXPECT_EQ(edges.fields, (std::vector<std::string>{"from Vtx I", "to Vtx ID"}));
    // The counter has already moved on after the dump, so the name asked for now is that of the
    // next one.
    EXPECT_EQ(output.getLayerFileName("vtx"), dir.file("track0001vtx"));
}

TEST(ShapefileOutput, RecordsHoldPointsLinesAndTheirAttributes)
{
    TempDir dir;
    TestGraph graph;
    // The timestamp is far above 2^53 and would lose digits in a double. It is read back as a
    // string below to show that it is stored exactly.
    auto& pose = graph.pose(3, 1.5, 2.25, 0.5, 1, 1234567890123456789);
    auto& position = graph.position(4, 3, 4, 11, 77);
    graph.landmark(5, -1, 0.125, 3, 4, 9);
    graph.pointEdge<goc::graph::EdgeSE2PointXY>(pose, position, Eigen::Vector2d(1, 1));
    auto& loose = graph.edgeSE2(pose, pose, goc::graph::SE2());
    loose.setVertex(1, nullptr);
    ShapefileOutput output(dir.file("track"));
    graph.dump(output);

    SHPHandle shp = SHPOpen(dir.file("track0000vtx").c_str(), "rb");
    ASSERT_NE(shp, nullptr);
    // Records are numbered in writing order: pose 0, position 1, landmark 2.
    SHPObject* point = SHPReadObject(shp, 2);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->nVertices, 1);
    EXPECT_DOUBLE_EQ(point->padfX[0], -1.0);
    EXPECT_DOUBLE_EQ(point->padfY[0], 0.125);
    SHPDestroyObject(point);
    SHPClose(shp);

    DBFHandle dbf = DBFOpen(dir.file("track0000vtx").c_str(), "rb");
    ASSERT_NE(dbf, nullptr);
    ASSERT_EQ(DBFGetRecordCount(dbf), 3);
    // Column indexes, in the field order that the empty-dump test checks.
    enum { kTimestamp, kTheta, kVertexId, kSourceId, kObservations };
    EXPECT_STREQ(DBFReadStringAttribute(dbf, 0, kTimestamp), "1234567890123456789");
    // A .dbf number is decimal text with a fixed number of decimals, hence the tolerance.
    EXPECT_NEAR(DBFReadDoubleAttribute(dbf, 0, kTheta), 0.5, 1e-3);
    EXPECT_EQ(DBFReadIntegerAttribute(dbf, 0, kVertexId), 3);
    EXPECT_EQ(DBFReadIntegerAttribute(dbf, 0, kSourceId), 1);
    // A value that a vertex does not have is stored as null, not as 0.
    EXPECT_TRUE(DBFIsAttributeNULL(dbf, 0, kObservations));
    EXPECT_DOUBLE_EQ(DBFReadDoubleAttribute(dbf, 1, kTheta), 0.0);
    // A null field can also read as 0, so this check is what tells the position's real 0.0 from
    // the landmark's missing theta.
    EXPECT_FALSE(DBFIsAttributeNULL(dbf, 1, kTheta));
    EXPECT_EQ(DBFReadIntegerAttribute(dbf, 1, kSourceId), 11);
    EXPECT_STREQ(DBFReadStringAttribute(dbf, 2, kTimestamp), "9");
    EXPECT_EQ(DBFReadIntegerAttribute(dbf, 2, kObservations), 3);
    EXPECT_TRUE(DBFIsAttributeNULL(dbf, 2, kTheta));
    DBFClose(dbf);

    shp = SHPOpen(dir.file("track0000edge").c_str(), "rb");
    ASSERT_NE(shp, nullptr);
    int entities = 0;
    SHPGetInfo(shp, &entities, nullptr, nullptr, nullptr);
    // The loose edge leaves no shape, so the pose-to-position edge is record 0 in both the
    // geometry and the table.
    ASSERT_EQ(entities, 1);
    SHPObject* line = SHPReadObject(shp, 0);
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->nVertices, 2);
    // The line starts at the pose (1.5, 2.25) and ends at the position (3, 4).
    EXPECT_DOUBLE_EQ(line->padfX[0], 1.5);
    EXPECT_DOUBLE_EQ(line->padfY[1], 4.0);
    SHPDestroyObject(line);
    SHPClose(shp);
    dbf = DBFOpen(dir.file("track0000edge").c_str(), "rb");
    ASSERT_NE(dbf, nullptr);
    EXPECT_EQ(DBFReadIntegerAttribute(dbf, 0, 0), 3);
    EXPECT_EQ(DBFReadIntegerAttribute(dbf, 0, 1), 4);
    DBFClose(dbf);
}

// Keeps the level and text of each message and ignores the other two arguments. The pairs hold the
// level first, the reverse of the call.
class CaptureSink : public ZAV::util::ILoggerOut {
public:
    void write(const std::string& text, std::int32_t level, const std::string&, std::int32_t) override
    {
        lines.emplace_back(level, text);
    }
    std::vector<std::pair<std::int32_t, std::string>> lines;
};

TEST(ShapefileOutput, ALayerThatCannotBeCreatedIsLoggedOncePerDumpAndTheDumpGoesOn)
{
    ZAV::util::StreamLogger& logger = ZAV::util::StreamLogger::global();
    // The logger is global to the process, so its sink is remembered here and put back after the
    // dump.
    ZAV::util::ILoggerOut* previous = logger.output();
    CaptureSink sink;
    logger.output() = &sink;
    TestGraph graph;
    auto& pose = graph.pose(1, 0, 0, 0);
    graph.edgeSE2(pose, pose, goc::graph::SE2());
    ShapefileOutput output("/nonexistent-directory/track");
    graph.dump(output);
    // Restored before the assertions, because a failing ASSERT leaves the test at once and the
    // logger would keep pointing at a destroyed local sink.
    logger.output() = previous;

    // One message per layer, although a pose and an edge were also offered: writing a record to a
    // layer that did not open logs nothing more.
    ASSERT_EQ(sink.lines.size(), 2u);
    EXPECT_EQ(sink.lines[0].first, 2);
    EXPECT_EQ(sink.lines[0].second,
              "[open] cannot create the shapefile layer /nonexistent-directory/track0000vtx");
    EXPECT_EQ(sink.lines[1].second,
              "[open] cannot create the shapefile layer /nonexistent-directory/track0000edge");
    EXPECT_EQ(output.getFileCounter(), 1);
}

}  // namespace
}  // namespace goc::output
