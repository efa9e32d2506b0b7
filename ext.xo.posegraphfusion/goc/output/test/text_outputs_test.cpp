// The stream-based file outputs: file naming, the g2o dump and its read-back, the CSV and
// comma-text pose tables and the WKT geometry with its read-back through GEOS.
#include "goc/output/ApxTxtFileOutput.h"
#include "goc/output/CsvFileOutput.h"
#include "goc/output/G2oFileOutput.h"
#include "goc/output/GmlFileOutput.h"
#include "goc/output/ShapefileOutput.h"
#include "goc/output/WktFileOutput.h"
#include "goc/output/testsupport/TestGraph.h"
#include "graph/GraphText.h"
#include "graph/SparseOptimizer.h"

#include <geos/geom/CoordinateSequence.h>
#include <geos/geom/Geometry.h>
#include <geos/io/WKTReader.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace goc::output {
namespace {

using testsupport::readFile;
using testsupport::readLines;
using testsupport::TempDir;
using testsupport::TestGraph;

constexpr double kPi = 3.14159265358979323846;
// Here w is the second of the GPS week without leap seconds: (1500000000 - 315964800) mod 604800 =
// 441600. The time columns below are this value shifted by the 18 seconds given to the outputs.
constexpr std::int64_t kTime = 1500000000000000;  // s = 1 500 000 000, w = 441600

// Cuts the text at every separator and keeps empty parts, so "a,b," gives three parts with an
// empty last one, and an empty text gives one empty part. The column counts below rely on this.
std::vector<std::string> split(const std::string& text, const std::string& separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + separator.size()) {
        parts.push_back(text.substr(start, at - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

// ---- naming ----

struct NamingCase {
    // A factory rather than an instance, so each case creates its output with the base name chosen
    // in the loop.
    std::function<std::unique_ptr<BaseFileOutput>(const std::string&)> make;
    std::string extension;
};

TEST(FileOutputNaming, EveryKindNumbersItsFilesWithFourDigitsAndItsExtension)
{
    const std::vector<NamingCase> cases = {
        {[](const std::string& n) { return std::make_unique<G2oFileOutput>(n); }, "g2o"},
        {[](const std::string& n) { return std::make_unique<CsvFileOutput>(n, 32, 18); }, "csv"},
        {[](const std::string& n) { return std::make_unique<ApxTxtFileOutput>(n, 32, 18); }, "txt"},
        {[](const std::string& n) { return std::make_unique<WktFileOutput>(n); }, "wkt"},
        {[](const std::string& n) { return std::make_unique<GmlFileOutput>(n); }, "gml"},
        {[](const std::string& n) { return std::make_unique<ShapefileOutput>(n); }, "shp"},
    };
    for (const NamingCase& c : cases) {
        auto output = c.make("track");
        EXPECT_EQ(output->getFileExtension(), c.extension);
        EXPECT_EQ(output->getNumberedBaseName(), "track0000");
        // No dump happens in this test, so the names follow from the base name and the counter
        // alone and no file is created.
        output->setFileCounter(7);
        EXPECT_EQ(output->getFileName(), "track0007." + c.extension);
        // Four digits are a minimum width: 10000 is written with all five digits and neither cut
        // nor wrapped.
        output->setFileCounter(10000);
        EXPECT_EQ(output->getNumberedBaseName(), "track10000");
        // A new base name leaves the counter where it was.
        output->setBaseFileName("other");
        EXPECT_EQ(output->getNumberedBaseName(), "other10000");
    }
}

TEST(FileOutputNaming, EachDumpWritesTheNextNumberAndSetFileCounterMovesIt)
{
    TempDir dir;
    TestGraph graph;
    graph.pose(0, 1, 2, 0.5);
    G2oFileOutput output(dir.file("graph"));
    graph.dump(output);
    graph.dump(output);
    EXPECT_TRUE(dir.exists("graph0000.g2o"));
    EXPECT_TRUE(dir.exists("graph0001.g2o"));
    // After the dumps numbered 0 and 1 the next would be 2; moving the counter makes it 5, and the
    // absence of graph0002 below proves that the jump took effect.
    output.setFileCounter(5);
    graph.dump(output);
    EXPECT_TRUE(dir.exists("graph0005.g2o"));
    EXPECT_FALSE(dir.exists("graph0002.g2o"));
    output.setFileCounter(10000);
    graph.dump(output);
    EXPECT_TRUE(dir.exists("graph10000.g2o"));
}

TEST(FileOutputNaming, AFileThatCannotBeOpenedDropsTheDumpAndTheCounterStillAdvances)
{
    TempDir dir;
    TestGraph graph;
    graph.pose(0, 1, 2, 0.5);
    // The directory "missing" is not created, so opening the file fails.
    G2oFileOutput output(dir.file("missing/graph"));
    graph.dump(output);
    EXPECT_EQ(output.getFileCounter(), 1);
    output.setBaseFileName(dir.file("graph"));
    graph.dump(output);
    // The dropped dump used up number 0, so the first file that is written carries number 1.
    EXPECT_EQ(readLines(dir.file("graph0001.g2o")).front(), "VERTEX_SE2 0 1.000000 2.000000 0.500000");
}

// ---- g2o ----

class G2oDump : public ::testing::Test {
protected:
    G2oDump()
    {
        // The last two arguments are source and time. The sources vary because they decide what is
        // written: pose 3 with source 12 and position 6 with source 10 get a FIX line, while poses
        // 4 and 5 with sources 9 and 20 do not.
        auto& a = graph.pose(1, 0, 0, 0, 1, 100);
        auto& b = graph.pose(2, 1, 0.5, 0.25, 1, 200);
        auto& fixed = graph.pose(3, 1.5, 2.25, -0.5, 12, 300);
        graph.pose(4, 4, 4, 1, 9, 400);
        graph.pose(5, 5, 5, 1, 20, 500);
        auto& position = graph.position(6, 7.5, 8.5, 10, 600);
        auto& lm = graph.landmark(7, -1, -2, 3, 4, 700);
        Eigen::Matrix3d info;
        info << 11, 2, 3, 2, 14, 5, 3, 5, 16;  // positive definite, as a graph reader requires
        graph.edgeSE2(a, b, goc::graph::SE2(1, 0.5, 0.25), info);
        // Without an information matrix the edge is written with the identity, which the dump
        // shows as 1 0 0 1 0 1.
        graph.edgeSE2(fixed, b, goc::graph::SE2(0.5, -1, 0.125));
        Eigen::Matrix2d info2;
        info2 << 10, 0.5, 0.5, 20;
        graph.pointEdge<goc::graph::EdgeSE2PointXY>(b, position, Eigen::Vector2d(6.5, 8), info2);
        graph.pointEdge<goc::graph::EdgePointXYSE2>(lm, a, Eigen::Vector2d(1, 2));
        G2oFileOutput output(dir.file("graph"));
        graph.dump(output);
        // The file is read while the output still exists, so the dump itself must have closed it.
        lines = readLines(dir.file("graph0000.g2o"));
    }

    TempDir dir;
    TestGraph graph;
    std::vector<std::string> lines;
};

TEST_F(G2oDump, WritesElementLinesWithFixLinesThenTheCommentTail)
{
    // Information matrices are written as their upper triangle, row by row: 11 2 3, then 14 5,
    // then 16. In the tail a vertex line ends with time and source. An edge line ends with 20
    // between two poses of source 1, and otherwise with the source of the end that differs: 12, 10
    // or 4.
    const std::vector<std::string> expected = {
        "VERTEX_SE2 1 0.000000 0.000000 0.000000",
        "VERTEX_SE2 2 1.000000 0.500000 0.250000",
        "VERTEX_SE2 3 1.500000 2.250000 -0.500000",
        "FIX 3",
        "VERTEX_SE2 4 4.000000 4.000000 1.000000",
        "VERTEX_SE2 5 5.000000 5.000000 1.000000",
        "VERTEX_XY 6 7.500000 8.500000",
        "FIX 6",
        "VERTEX_XY 7 -1.000000 -2.000000",
        "EDGE_SE2 1 2 1.000000 0.500000 0.250000 11.000000 2.000000 3.000000 14.000000 5.000000 16.000000 ",
        "EDGE_SE2 3 2 0.500000 -1.000000 0.125000 1.000000 0.000000 0.000000 1.000000 0.000000 1.000000 ",
        "EDGE_SE2_XY 2 6 6.500000 8.000000 10.000000 0.500000 20.000000 ",
        "EDGE_XY_SE2 7 1 1.000000 2.000000 1.000000 0.000000 1.000000 ",
        "# VERTEX_SE2 1 100 1",
        "# VERTEX_SE2 2 200 1",
        "# VERTEX_SE2 3 300 12",
        "# VERTEX_SE2 4 400 9",
        "# VERTEX_SE2 5 500 20",
        "# VERTEX_XY 6 600 10",
        "# VERTEX_XY 7 700 4",
        "# EDGE_SE2 1 2 20",
        "# EDGE_SE2 3 2 12",
        "# EDGE_SE2_XY 2 6 10",
        "# EDGE_XY_SE2 7 1 4",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(G2oDump, TheOptimiserLayerReadsTheDumpBack)
{
    std::ifstream in(dir.file("graph0000.g2o"));
    goc::graph::SparseOptimizer read;
    const goc::graph::GraphReadCounts counts = goc::graph::readGraph(in, read);
    EXPECT_EQ(counts.vertices, 7);
    EXPECT_EQ(counts.edges, 4);
    EXPECT_EQ(counts.fixed, 2);
    // The comment tail must pass the reader unnoticed; counted as unknown, its lines would show up
    // here.
    EXPECT_EQ(counts.unknownLines, 0);
    for (int id = 1; id <= 7; ++id) {
        // Fatal on purpose, because the next line dereferences the vertex.
        ASSERT_NE(read.vertex(id), nullptr) << id;
        EXPECT_EQ(read.vertex(id)->fixed(), id == 3 || id == 6) << id;
    }
    const auto* fixed = dynamic_cast<const goc::graph::VertexSE2*>(read.vertex(3));
    ASSERT_NE(fixed, nullptr);
    // The text carries six decimals, which sets the tolerance for everything read back.
    EXPECT_NEAR(fixed->estimate().x(), 1.5, 1e-6);
    EXPECT_NEAR(fixed->estimate().y(), 2.25, 1e-6);
    EXPECT_NEAR(fixed->estimate().theta(), -0.5, 1e-6);
    const auto* position = dynamic_cast<const goc::graph::VertexPointXY*>(read.vertex(6));
    ASSERT_NE(position, nullptr);
    EXPECT_NEAR(position->estimate().x(), 7.5, 1e-6);
    for (const goc::graph::Edge* edge : read.edges()) {
        // The edge is picked by its first vertex, so the check does not depend on the order in
        // which the reader keeps its edges.
        if (const auto* se2 = dynamic_cast<const goc::graph::EdgeSE2*>(edge); se2 && se2->vertex(0)->id() == 1) {
            EXPECT_NEAR(se2->measurement().theta(), 0.25, 1e-6);
            EXPECT_NEAR(se2->information()(1, 2), 5.0, 1e-6);
            // The file holds the value 5 once, at row 1, column 2; the reader has to mirror it
            // into the lower triangle.
            EXPECT_NEAR(se2->information()(2, 1), 5.0, 1e-6);
        }
    }
}

TEST_F(G2oDump, TheNextDumpStartsWithAnEmptyCommentTail)
{
    // A graph of its own keeps the expected file down to two lines; the fixture's graph is not
    // used here.
    TestGraph one;
    one.pose(9, 0, 0, 0, 1, 1);
    G2oFileOutput output(dir.file("again"));
    one.dump(output);
    one.dump(output);
    const std::vector<std::string> expected = {"VERTEX_SE2 9 0.000000 0.000000 0.000000", "# VERTEX_SE2 9 1 1"};
    // Comment lines kept over from the first dump would make the tail appear twice in the second
    // file.
    EXPECT_EQ(readLines(dir.file("again0001.g2o")), expected);
}

// ---- CSV and comma text ----

const char* const kCsvHeader =
    "MediaSampleTime,ClockStreamTime,ClockTime,MediaSampleTime_GPSformat_sec,ClockStreamTime_GPSformat_sec,"
    "ClockTime_GPSformat_sec,GPS_Timestamp_sec,Unix_Timestamp_usec,Latitude_deg,Longitude_deg,Altitude_m,X_m,"
    "Y_m,Z_m,Roll_deg,Pitch_deg,Yaw_deg,VelocityX_m_sec,VelocityY_m_sec,VelocityZ_m_sec,AccelerationX_m_sec2,"
    "AccelerationY_m_sec2,AccelerationZ_m_sec2,RollRate_deg_sec,PitchRate_deg_sec,YawRate_deg_sec,StdDevLatitude_m,"
    "StdDevLongitude_m,StdDevAltitude_m,StdDevRoll_deg,StdDevPitch_deg,StdDevYaw_deg,StdDevX_m,StdDevY_m,StdDevZ_m,";

class PoseTables : public ::testing::Test {
protected:
    /// The CSV rows (header first) and comma-text lines of one dump.
    void dump(const OutputUtmFrame* frame = nullptr)
    {
        // The arguments are the UTM zone and the leap seconds. With a null frame the zone given
        // here applies; a frame that is set takes its place.
        CsvFileOutput csv(dir.file("poses"), 32, 18);
        ApxTxtFileOutput txt(dir.file("poses"), 32, 18);
        csv.setUtmFrame(frame);
        txt.setUtmFrame(frame);
        graph.dump(csv);
        graph.dump(txt);
        csvLines = readLines(dir.file("poses0000.csv"));
        txtLines = readLines(dir.file("poses0000.txt"));
    }
    // Row i is a data row, so the header is skipped; a missing row throws through at() and fails
    // the test instead of reading past the end.
    std::vector<std::string> csvRow(std::size_t i) const { return split(csvLines.at(i + 1), ","); }

    TempDir dir;
    TestGraph graph;
    std::vector<std::string> csvLines;
    std::vector<std::string> txtLines;
};

TEST_F(PoseTables, WithoutANodePoseTheCsvHoldsTheHeaderOnlyAndTheTextIsEmpty)
{
    // Source 12 marks a pose that gets no row, in contrast to source 1 in the tests below, and a
    // position vertex gets none either.
    graph.pose(1, 500000, 5800000, 0, 12, kTime);
    graph.position(2, 500000, 5800000);
    dump();
    ASSERT_EQ(csvLines.size(), 1u);
    EXPECT_EQ(csvLines[0], kCsvHeader);
    EXPECT_EQ(split(kCsvHeader, ",").size(), 36u);  // 35 names and the trailing comma
    EXPECT_EQ(readFile(dir.file("poses0000.txt")), "");
}

TEST_F(PoseTables, ARowHoldsTimesGpsSecondsPositionAndYaw)
{
    // A heading of minus a quarter turn checks the wrap into 0 to 360 degrees: -90 becomes 270.
    graph.pose(1, 500000, 5800000, -kPi / 2, 1, kTime);
    dump();
    ASSERT_EQ(csvLines.size(), 2u);
    const std::vector<std::string> row = csvRow(0);
    ASSERT_EQ(row.size(), 36u);
    // The row ends with a comma like the header, which accounts for the empty 36th part.
    EXPECT_EQ(row[35], "");
    for (int col : {0, 1, 2, 7}) {
        EXPECT_EQ(row[col], "1500000000000000") << col;
    }
    // The CSV adds the leap seconds to the second of the week: 441600 + 18 = 441618.
    for (int col : {3, 4, 5, 6}) {
        EXPECT_EQ(row[col], "441618") << col;
    }
    EXPECT_NEAR(std::stod(row[8]), 52.35, 0.01);  // latitude in zone 32 north
    // The tolerance is wide because only the right zone and hemisphere matter here, while the
    // longitude on the central meridian is exact.
    EXPECT_NEAR(std::stod(row[9]), 9.0, 1e-9);   // the central meridian
    EXPECT_EQ(row[11], "500000");
    EXPECT_EQ(row[12], "5800000");
    EXPECT_NEAR(std::stod(row[16]), 270.0, 1e-9);
    // Altitude, Z, roll and pitch have no counterpart in a planar pose and are written as 0.
    for (int col : {10, 13, 14, 15}) {
        EXPECT_EQ(row[col], "0") << col;
    }
    for (int col = 17; col < 35; ++col) {
        EXPECT_EQ(row[col], "0") << col;
    }

    ASSERT_EQ(txtLines.size(), 1u);
    const std::vector<std::string> values = split(txtLines[0], ", ");
    ASSERT_EQ(values.size(), 31u);
    // The comma text subtracts the leap seconds where the CSV adds them: 441600 - 18 = 441582.
    EXPECT_EQ(values[0], "441582");
    EXPECT_EQ(values[4], row[8]);
    EXPECT_EQ(values[5], row[9]);
    EXPECT_EQ(values[7], "500000");
    EXPECT_EQ(values[8], "5800000");
    for (int i : {1, 2, 3, 6}) {
        EXPECT_EQ(values[i], "0") << i;
    }
    // The heading does not reach the comma text: although the CSV shows 270 degrees for this pose,
    // all values after the position are 0.
    for (int i = 9; i < 31; ++i) {
        EXPECT_EQ(values[i], "0") << i;
    }
}

TEST_F(PoseTables, YawIsBroughtIntoOneTurnAndFractionsOfASecondStay)
{
    // 7 radians are 401.0705 degrees, one full turn more than the expected 41.0705. The extra
    // 500000 microseconds must survive as .5 in both files.
    graph.pose(1, 500000, 5800000, 7.0, 1, kTime + 500000);
    graph.pose(2, 500000, 5800000, 1.0, 1, kTime);
    dump();
    ASSERT_EQ(csvLines.size(), 3u);
    EXPECT_NEAR(std::stod(csvRow(0)[16]), 41.0705, 1e-4);
    EXPECT_EQ(csvRow(0)[3], "441618.5");
    EXPECT_NEAR(std::stod(csvRow(1)[16]), 57.2958, 1e-4);
    EXPECT_EQ(split(txtLines[0], ", ")[0], "441582.5");
}

TEST_F(PoseTables, CommaTextTimeBeforeTheOffsetFallsIntoThePreviousWeek)
{
    // 315964800 is the start of GPS time in Unix seconds and 604800 the length of a week, so this
    // is the first second of week 2000.
    const std::int64_t weekStartSeconds = 315964800 + 2000LL * 604800;
    graph.pose(1, 500000, 5800000, 0, 1, (weekStartSeconds + 5) * 1000000);
    dump();
    // Five seconds into the week minus 18 gives -13, which wraps to 604800 - 13 = 604787. The CSV
    // adds instead and stays within the week at 5 + 18 = 23.
    EXPECT_EQ(split(txtLines.at(0), ", ")[0], "604787");
    EXPECT_EQ(csvRow(0)[3], "23");
}

TEST_F(PoseTables, TheGraphFrameDecidesZoneAndHemisphere)
{
    graph.pose(1, 500000, 4000000, 0, 1, kTime);
    // Southern northings count from 10000000 at the equator, so 4000000 lies 6000 km south of it,
    // near 54 degrees south; read as northern it would be about 36 degrees north.
    const OutputUtmFrame south{33, false};
    dump(&south);
    EXPECT_NEAR(std::stod(csvRow(0)[9]), 15.0, 1e-9);
    EXPECT_LT(std::stod(csvRow(0)[8]), -50.0);
    EXPECT_NEAR(std::stod(split(txtLines.at(0), ", ")[5]), 15.0, 1e-9);
}

TEST_F(PoseTables, APointTheProjectionRefusesGetsNoLatitudeAndTheDumpGoesOn)
{
    // An easting of 50000 km lies far outside what the projection can convert.
    graph.pose(1, 5e7, 5800000, 0, 1, kTime);
    graph.pose(2, 500000, 5800000, 0, 1, kTime);
    dump();
    ASSERT_EQ(csvLines.size(), 3u);
    // The fields stay in place but empty, so later columns do not shift; X still shows the raw
    // easting.
    EXPECT_EQ(csvRow(0)[8], "");
    EXPECT_EQ(csvRow(0)[9], "");
    EXPECT_EQ(csvRow(0)[11], "50000000");
    // The refused point must not affect the pose after it.
    EXPECT_NEAR(std::stod(csvRow(1)[9]), 9.0, 1e-9);
    ASSERT_EQ(txtLines.size(), 2u);
    const std::vector<std::string> values = split(txtLines[0], ", ");
    ASSERT_EQ(values.size(), 31u);
    EXPECT_EQ(values[4], "");
    EXPECT_EQ(values[5], "");
}

// ---- WKT ----

TEST(WktOutput, WritesPointsAndLinesThatGeosReadsBack)
{
    TempDir dir;
    TestGraph graph;
    auto& a = graph.pose(1, 1.5, 2.25, 0.3);
    auto& p = graph.position(2, 3, 4);
    auto& lm = graph.landmark(3, -7.125, 1e5);
    // An edge from a pose to itself still gives a line, with the same point twice.
    graph.edgeSE2(a, a, goc::graph::SE2());
    graph.pointEdge<goc::graph::EdgeSE2PointXY>(a, p, Eigen::Vector2d(1, 1));
    graph.pointEdge<goc::graph::EdgePointXYSE2>(lm, a, Eigen::Vector2d(1, 1));
    auto& loose = graph.edgeSE2(a, a, goc::graph::SE2());
    // With one end missing there is no line to draw, so this edge is left out: three vertices and
    // three edges make the six expected lines.
    loose.setVertex(1, nullptr);
    WktFileOutput output(dir.file("geometry"));
    graph.dump(output);

    const std::vector<std::string> lines = readLines(dir.file("geometry0000.wkt"));
    const std::vector<std::string> expected = {
        "POINT(1.500000 2.250000)",
        "POINT(3.000000 4.000000)",
        "POINT(-7.125000 100000.000000)",
        "LINESTRING(1.500000 2.250000,1.500000 2.250000)",
        "LINESTRING(1.500000 2.250000,3.000000 4.000000)",
        "LINESTRING(-7.125000 100000.000000,1.500000 2.250000)",
    };
    // Fatal, because the loop below uses the line index to look into the points and needs equal
    // counts.
    ASSERT_EQ(lines, expected);

    // One entry per line in the same order: a single pair for a point, two pairs for a line
    // string.
    const std::vector<std::vector<std::pair<double, double>>> points = {
        {{1.5, 2.25}}, {{3, 4}}, {{-7.125, 1e5}}, {{1.5, 2.25}, {1.5, 2.25}}, {{1.5, 2.25}, {3, 4}},
        {{-7.125, 1e5}, {1.5, 2.25}},
    };
    geos::io::WKTReader reader;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::unique_ptr<geos::geom::Geometry> geometry = reader.read(lines[i]);
        // The coordinate sequence covers points and line strings alike, so one loop checks both
        // kinds.
        const auto coordinates = geometry->getCoordinates();
        ASSERT_EQ(coordinates->size(), points[i].size()) << lines[i];
        for (std::size_t k = 0; k < points[i].size(); ++k) {
            EXPECT_NEAR(coordinates->getAt(k).x, points[i][k].first, 1e-6) << lines[i];
            EXPECT_NEAR(coordinates->getAt(k).y, points[i][k].second, 1e-6) << lines[i];
        }
    }
}

}  // namespace
}  // namespace goc::output
