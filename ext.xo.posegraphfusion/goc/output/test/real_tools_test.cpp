// GDAL's ogrinfo reads the shapefile layers and, through the feature-class template beside the
// GML exporter, the GML documents of a dump. Skipped where ogrinfo is not installed.
#include "goc/output/GmlFileOutput.h"
#include "goc/output/MarloLmGmlFileOutput.h"
#include "goc/output/ShapefileOutput.h"
#include "goc/output/testsupport/TestGraph.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace goc::output {
namespace {

using testsupport::TempDir;
using testsupport::TestGraph;
using ::testing::HasSubstr;
using ::testing::Not;

// Both template paths climb three levels from the test source directory, so moving the tests or
// the exporter libraries breaks the read-back of the GML files.
const std::string kGraphTemplate =
    std::string(POS_TEST_SOURCE_DIR) + "/../../../projects/common/libs/GMLExporter/src/graph-gml.gfs";
const std::string kLandmarkTemplate =
    std::string(POS_TEST_SOURCE_DIR) + "/../../../projects/common/libs/LandmarkGMLExporter/src/landmark-gml.gfs";

// The shell's exit status decides: command -v succeeds only if the name resolves, and its output
// is discarded to keep the test log quiet.
bool haveOgrinfo() { return std::system("command -v ogrinfo > /dev/null 2>&1") == 0; }

/// ogrinfo's standard output of a read-only listing of every layer with its features.
std::string ogrinfo(const std::string& arguments)
{
    // Error output is merged into the listing, because the tests look for the word ERROR in the
    // returned text.
    const std::string command = "ogrinfo -ro -al " + arguments + " 2>&1";
    std::string output;
    // If the pipe cannot be opened the result stays empty, and the expectations on its content
    // then fail.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        // A read may return fewer bytes than the buffer holds and adds no terminator, so exactly n
        // bytes are appended until a read yields none.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            output.append(buffer, n);
        }
        ::pclose(pipe);
    }
    return output;
}

// The command passes through a shell, and the quotes keep a path with spaces together as one
// argument.
std::string quoted(const std::string& path) { return "'" + path + "'"; }

class RealTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp leaves the function at once and keeps the test body from running, so
        // the graph below is not built either.
        if (!haveOgrinfo()) {
            GTEST_SKIP() << "ogrinfo is not installed (Debian package gdal-bin): the GDAL read-back is skipped";
        }
        // The pose arguments are id, x, y, heading, source and time in microseconds. The tests
        // count on six vertices and two edges in total.
        auto& a = graph.pose(1, 1.5, 2.25, 0.5, 1, 1000);
        auto& b = graph.pose(2, 3, 4, -0.25, 1, 2000);
        graph.pose(3, 5, 6, 1.0, 12, 3000);
        auto& position = graph.position(4, 7, 8, 10, 4000);
        graph.landmark(5, 9, 10, 3, 4, 5000);
        // Unlike the small coordinates above, these are realistic UTM values, which the landmark
        // test needs to recognise a known longitude and latitude.
        graph.landmark(6, 500000, 5800000, 1, 4, 6000);
        graph.edgeSE2(a, b, goc::graph::SE2(1, 1, 0));
        graph.pointEdge<goc::graph::EdgeSE2PointXY>(b, position, Eigen::Vector2d(4, 4));
    }

    TempDir dir;
    TestGraph graph;
};

TEST_F(RealTools, OgrinfoReadsTheVertexAndEdgeLayers)
{
    ShapefileOutput output(dir.file("track"));
    graph.dump(output);

    const std::string vertices = ogrinfo(quoted(dir.file("track0000vtx.shp")));
    EXPECT_THAT(vertices, HasSubstr("Geometry: Point"));
    EXPECT_THAT(vertices, HasSubstr("Feature Count: 6"));
    EXPECT_THAT(vertices, HasSubstr("Timestamp: String (20.0)"));
    EXPECT_THAT(vertices, HasSubstr("Theta: Real (7.3)"));
    EXPECT_THAT(vertices, HasSubstr("Vertex ID: Integer64 (11.0)"));
    EXPECT_THAT(vertices, HasSubstr("Source ID: Integer64 (11.0)"));
    // A DBF field name holds at most ten characters, so longer names arrive cut off, as here and
    // in "from Vtx I" below.
    EXPECT_THAT(vertices, HasSubstr("Landmark O: Integer64 (11.0)"));
    // GDAL reads integer fields eleven digits wide as 64-bit integers.
    EXPECT_THAT(vertices, HasSubstr("Landmark O (Integer64) = 3"));
    EXPECT_THAT(vertices, HasSubstr("Timestamp (String) = 5000"));
    // The shapefile keeps the graph's own coordinates: landmark 5 appears at 9, 10 without any
    // conversion to degrees.
    EXPECT_THAT(vertices, HasSubstr("POINT (9 10)"));
    EXPECT_THAT(vertices, Not(HasSubstr("ERROR")));

    const std::string edges = ogrinfo(quoted(dir.file("track0000edge.shp")));
    EXPECT_THAT(edges, HasSubstr("Geometry: Line String"));
    EXPECT_THAT(edges, HasSubstr("Feature Count: 2"));
    EXPECT_THAT(edges, HasSubstr("from Vtx I: Integer64 (11.0)"));
    EXPECT_THAT(edges, HasSubstr("to Vtx ID: Integer64 (11.0)"));
    EXPECT_THAT(edges, HasSubstr("LINESTRING (3 4,7 8)"));
    EXPECT_THAT(edges, Not(HasSubstr("ERROR")));
}

TEST_F(RealTools, OgrinfoReadsAGmlDumpThroughTheFeatureClassTemplate)
{
    GmlFileOutput output(dir.file("graph"));
    graph.dump(output);

    const std::string listing =
        ogrinfo("-oo GFS_TEMPLATE=" + quoted(kGraphTemplate) + " " + quoted(dir.file("graph0000.gml")));
    EXPECT_THAT(listing, HasSubstr("Layer name: feature"));
    // Source ID has to be a string because an edge puts both of its ends into it, as in "1 -> 10".
    for (const char* field : {"Timestamp: String", "Source ID: String", "Vertex ID: String", "2nd Vertex ID: String",
                              "Theta: Real", "NumObservations: String"}) {
        EXPECT_THAT(listing, HasSubstr(field));
    }
    // Features are numbered from 0, so six vertices and two edges end at 7, and an 8 would mean an
    // extra element.
    EXPECT_THAT(listing, HasSubstr("OGRFeature(feature):7"));
    EXPECT_THAT(listing, Not(HasSubstr("OGRFeature(feature):8")));
    EXPECT_THAT(listing, HasSubstr("POINT (1.5 2.25)"));
    EXPECT_THAT(listing, HasSubstr("Theta (Real) = 0.5"));
    EXPECT_THAT(listing, HasSubstr("NumObservations (String) = 3"));
    // This is the edge from pose 2, source 1, to position 4, source 10; the edge between the two
    // poses would show source 1 on both sides.
    EXPECT_THAT(listing, HasSubstr("Source ID (String) = 1 -> 10"));
    EXPECT_THAT(listing, HasSubstr("2nd Vertex ID (String) = 4"));
    EXPECT_THAT(listing, HasSubstr("LINESTRING (1.5 2.25,3 4)"));
    EXPECT_THAT(listing, HasSubstr("LINESTRING (3 4,7 8)"));
    EXPECT_THAT(listing, Not(HasSubstr("ERROR")));
}

TEST_F(RealTools, OgrinfoReadsALandmarkDumpThroughItsFeatureClassTemplate)
{
    MarloLmGmlFileOutput output(dir.file("poles"));
    graph.dump(output);

    const std::string listing =
        ogrinfo("-oo GFS_TEMPLATE=" + quoted(kLandmarkTemplate) + " " + quoted(dir.file("poles0000.gml")));
    EXPECT_THAT(listing, HasSubstr("Layer name: feature"));
    for (const char* field :
         {"ID: Real", "Timestamp [us]: Real", "Type: String", "Belief: Real", "Cov1: String", "Cov2: String"}) {
        EXPECT_THAT(listing, HasSubstr(field));
    }
    // Numbering from 0 again: the two landmarks are features 0 and 1, and the poses, the position
    // and the edges add none.
    EXPECT_THAT(listing, HasSubstr("OGRFeature(feature):1"));
    EXPECT_THAT(listing, Not(HasSubstr("OGRFeature(feature):2")));
    EXPECT_THAT(listing, HasSubstr("ID (Real) = 6"));
    EXPECT_THAT(listing, HasSubstr("Timestamp [us] (Real) = 6000"));
    EXPECT_THAT(listing, HasSubstr("Type (String) = POLE"));
    // The landmark document holds longitude and latitude instead of the graph's metres. Only the
    // leading digits are compared, which leaves the written precision open.
    EXPECT_THAT(listing, HasSubstr("POINT (9.0 52.35"));
    EXPECT_THAT(listing, Not(HasSubstr("ERROR")));
}

}  // namespace
}  // namespace goc::output
