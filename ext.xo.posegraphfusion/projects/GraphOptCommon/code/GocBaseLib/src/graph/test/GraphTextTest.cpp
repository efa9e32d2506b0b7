/*
 * Exercises the text form of a pose graph in both directions. Texts go through readGraph into a
 * SparseOptimizer, whose vertices, edges and read counts are inspected, and writeGraph turns the
 * graph back into text for comparison. Malformed texts have to raise GraphFormatError with the
 * right line and reason while leaving a graph that already holds a vertex unchanged. Further cases
 * cover empty texts, reading into a populated graph, and a Factory that adds a tag for a derived
 * vertex class.
 */
#include <gtest/gtest.h>

#include "GraphTestSupport.h"
#include "graph/EdgePointXYSE2.h"
#include "graph/EdgeSE2PointXY.h"

namespace goc::graph {
namespace {

// Mixes what the reader has to cope with: whole-line and trailing comments, a blank line, a FIX
// between vertices and two tags it does not know. Information matrices are given as their upper
// triangle row by row, so 10 1 2 20 3 30 stands for the rows (10, 1, 2), (1, 20, 3) and (2, 3,
// 30).
constexpr const char* kSample =
    "# a small graph\n"
    "VERTEX_SE2 0 0 0 0\n"
    "VERTEX_SE2 1 1.5 -0.25 0.125\n"
    "FIX 0\n"
    "VERTEX_XY 7 3 4\n"
    "\n"
    "EDGE_SE2 0 1 1.5 -0.25 0.125 10 1 2 20 3 30   # odometry\n"
    "EDGE_SE2_XY 1 7 1 2 5 0.5 6\n"
    "EDGE_XY_SE2 7 1 3 4 8 0.25 9\n"
    "LANDMARK 3 1 2\n"
    "PARAMS_SE2OFFSET 0 0 0 0\n";

GraphReadCounts readText(const std::string& text, SparseOptimizer& graph) {
    std::istringstream in(text);
    return readGraph(in, graph);
}

TEST(GraphText, ReadsEveryStandardLine) {
    SparseOptimizer graph;
    const GraphReadCounts counts = readText(kSample, graph);
    EXPECT_EQ(counts.vertices, 3);
    EXPECT_EQ(counts.edges, 3);
    EXPECT_EQ(counts.fixed, 1);
    // LANDMARK and PARAMS_SE2OFFSET are counted and passed over because the text also holds known
    // elements. A text with nothing but unknown elements is refused instead.
    EXPECT_EQ(counts.unknownLines, 2);

    EXPECT_TRUE(graph.vertex(0)->fixed());
    EXPECT_FALSE(graph.vertex(1)->fixed());
    EXPECT_EQ(static_cast<VertexSE2*>(graph.vertex(1))->estimate().toVector(), Eigen::Vector3d(1.5, -0.25, 0.125));
    EXPECT_EQ(static_cast<VertexPointXY*>(graph.vertex(7))->estimate(), Eigen::Vector2d(3, 4));

    // The edges are copied into a vector so that they can be indexed; they come out in the order
    // of their lines.
    std::vector<Edge*> edges(graph.edges().begin(), graph.edges().end());
    ASSERT_EQ(edges.size(), 3u);
    auto* odometry = dynamic_cast<EdgeSE2*>(edges[0]);
    ASSERT_NE(odometry, nullptr);
    Eigen::Matrix3d info;
    info << 10, 1, 2, 1, 20, 3, 2, 3, 30;
    EXPECT_EQ(odometry->information(), info);
    EXPECT_EQ(odometry->measurement().toVector(), Eigen::Vector3d(1.5, -0.25, 0.125));
    // Vertex 0 is at the origin, so vertex 1's pose is itself the relative pose, and it equals the
    // measurement.
    EXPECT_NEAR(odometry->chi2(), 0.0, 1e-24);
    auto* seen = dynamic_cast<EdgeSE2PointXY*>(edges[1]);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->information(), (Eigen::Matrix2d() << 5, 0.5, 0.5, 6).finished());
    auto* tied = dynamic_cast<EdgePointXYSE2*>(edges[2]);
    ASSERT_NE(tied, nullptr);
    EXPECT_EQ(tied->vertex(0)->id(), 7);
    EXPECT_EQ(tied->measurement(), Eigen::Vector2d(3, 4));
    EXPECT_EQ(tied->information(), (Eigen::Matrix2d() << 8, 0.25, 0.25, 9).finished());
    // The lines carry no edge id. In an empty graph the edges are numbered from 0 in reading
    // order.
    EXPECT_EQ(edges[0]->id(), 0);
    EXPECT_EQ(edges[2]->id(), 2);

    // Written again: the standard lines in order, comments and unknown lines gone.
    EXPECT_EQ(testing::graphText(graph),
              "VERTEX_SE2 0 0 0 0\n"
              "FIX 0\n"
              "VERTEX_SE2 1 1.5 -0.25 0.125\n"
              "VERTEX_XY 7 3 4\n"
              "EDGE_SE2 0 1 1.5 -0.25 0.125 10 1 2 20 3 30\n"
              "EDGE_SE2_XY 1 7 1 2 5 0.5 6\n"
              "EDGE_XY_SE2 7 1 3 4 8 0.25 9\n");
}

struct BadLine {
    const char* text;
    int line;
    const char* reason;
};

TEST(GraphText, AMalformedLineIsAnErrorAndTheGraphStaysAsItWas) {
    // Some cases need working out. 1e999 overflows a double. The triangle 1 2 0 1 0 1 has the
    // leading block (1, 2; 2, 1) with determinant 1 - 4 = -3, so it is indefinite. The point
    // edge's 4 2 1 gives 4 * 1 - 2 * 2 = 0, which is singular.
    const BadLine cases[] = {
        {"VERTEX_SE2 0 0 0\n", 1, "takes 4 fields"},
        {"VERTEX_SE2 0 0 0 0 0\n", 1, "takes 4 fields"},
        {"VERTEX_SE2 0 0 0 0\nVERTEX_SE2 -3 0 0 0\n", 2, "bad id"},
        {"VERTEX_SE2 x 0 0 0\n", 1, "bad id"},
        {"VERTEX_SE2 1 0 0 1e999\n", 1, "bad number"},
        {"VERTEX_SE2 1 0 nan 0\n", 1, "bad number"},
        {"VERTEX_SE2 1 0 0.5.5 0\n", 1, "bad number"},
        {"VERTEX_SE2 1 0 0 0\nVERTEX_XY 1 0 0\n", 2, "exists already"},
        {"VERTEX_SE2 0 0 0 0\n\nEDGE_SE2 0 4 1 0 0 1 0 0 1 0 1\n", 3, "no vertex 4"},
        {"VERTEX_SE2 0 0 0 0\nEDGE_SE2 0 0 1 0 0 1 0 0 1 0 1\n", 2, "appears twice"},
        {"VERTEX_SE2 0 0 0 0\nVERTEX_XY 1 0 0\nEDGE_SE2 0 1 1 0 0 1 0 0 1 0 1\n", 3, "wrong type"},
        {"VERTEX_SE2 0 0 0 0\nVERTEX_XY 1 0 0\nEDGE_XY_SE2 0 1 1 0 1 0 1\n", 3, "wrong type"},
        {"VERTEX_SE2 0 0 0 0\nVERTEX_SE2 1 0 0 0\nEDGE_SE2 0 1 1 0 0 1 0 0 1 0\n", 3, "takes 11 fields"},
        {"FIX\n", 1, "needs a vertex id"},
        {"VERTEX_SE2 0 0 0 0\nFIX 0 8\n", 2, "no vertex 8"},
        // Information matrices that do not weigh every direction of the error.
        {"VERTEX_SE2 0 0 0 0\nVERTEX_SE2 1 0 0 0\nEDGE_SE2 0 1 1 0 0 -1 0 0 -1 0 -1\n", 3, "not symmetric positive"},
        {"VERTEX_SE2 0 0 0 0\nVERTEX_SE2 1 0 0 0\nEDGE_SE2 0 1 1 0 0 0 0 0 0 0 0\n", 3, "not symmetric positive"},
        {"VERTEX_SE2 0 0 0 0\nVERTEX_SE2 1 0 0 0\nEDGE_SE2 0 1 1 0 0 1 2 0 1 0 1\n", 3, "not symmetric positive"},
        {"VERTEX_SE2 0 0 0 0\nVERTEX_SE2 1 0 0 0\nEDGE_SE2 0 1 1 0 0 1 0 0 1 0 0\n", 3, "not symmetric positive"},
        {"VERTEX_SE2 0 0 0 0\nVERTEX_XY 1 0 0\nEDGE_SE2_XY 0 1 1 2 4 2 1\n", 3, "not symmetric positive"},
        // A text of unknown elements alone is a graph of another kind.
        {"VERTEX_SE3:QUAT 0 0 0 0 0 0 0 1\n", 1, "unknown element tag 'VERTEX_SE3:QUAT'"},
        {"# a 3D graph\n\nVERTEX_SE3:QUAT 0 0 0 0 0 0 0 1\nVERTEX_SE3:QUAT 1 1 0 0 0 0 0 1\n"
         "EDGE_SE3:QUAT 0 1 1 0 0 0 0 0 1 1 0 0 0 0 0 1 0 0 0 0 1 0 0 0 1 0 0 1 0 1\n",
         3, "unknown element tag 'VERTEX_SE3:QUAT'"},
    };
    for (const BadLine& c : cases) {
        SparseOptimizer graph;
        // No case uses id 100. If it is still the only vertex afterwards, the valid lines that
        // came before the bad one were not kept either.
        testing::addPose(graph, 100, SE2());
        try {
            readText(c.text, graph);
            ADD_FAILURE() << "read: " << c.text;
        } catch (const GraphFormatError& e) {
            EXPECT_EQ(e.line(), c.line) << c.text;
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            // rfind with start position 0 can match only at the very beginning, so this checks the
            // prefix and not just its presence.
            EXPECT_EQ(std::string(e.what()).rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << e.what();
        }
        EXPECT_EQ(graph.vertices().size(), 1u) << c.text;
        EXPECT_TRUE(graph.edges().empty()) << c.text;
        EXPECT_FALSE(graph.vertex(100)->fixed()) << c.text;
    }
}

TEST(GraphText, AnEmptyTextIsAnEmptyGraph) {
    for (const char* text : {"", "\n\n", "# nothing but a comment\n   \n"}) {
        SparseOptimizer graph;
        const GraphReadCounts counts = readText(text, graph);
        EXPECT_EQ(counts.vertices + counts.edges + counts.fixed + counts.unknownLines, 0) << text;
        EXPECT_TRUE(graph.vertices().empty());
    }
}

TEST(GraphText, ReadsIntoAGraphThatHasElements) {
    SparseOptimizer graph;
    testing::addPose(graph, 0, SE2());
    testing::addPose(graph, 1, SE2());
    testing::addOdometry(graph, 41, 0, 1, SE2());
    readText("VERTEX_SE2 2 0 0 0\nEDGE_SE2 1 2 1 0 0 1 0 0 1 0 1\nFIX 0 1\n", graph);
    EXPECT_EQ(graph.edges().size(), 2u);
    // The new edge gets an id above the largest one present, 41 + 1 = 42, and so comes last in the
    // set. The same text shows that one FIX line can name several vertices.
    EXPECT_EQ((*graph.edges().rbegin())->id(), 42);
    EXPECT_TRUE(graph.vertex(0)->fixed());
    EXPECT_TRUE(graph.vertex(1)->fixed());
}

TEST(GraphText, RegisteredTagsAreReadAndWritten) {
    struct TaggedPose : VertexSE2 {};
    Factory factory;
    // A class has one tag and a tag has one class. VertexSE2 already has its tag, and the edge tag
    // is already taken, so both registrations are refused.
    EXPECT_FALSE(factory.registerType<VertexSE2>("OTHER_SE2"));
    EXPECT_FALSE(factory.registerType<TaggedPose>(kEdgeSE2Tag));
    ASSERT_TRUE(factory.registerType<TaggedPose>("TaggedPose"));
    SparseOptimizer graph;
    std::istringstream in("TaggedPose 3 1 2 0.5\nVERTEX_SE2 4 0 0 0\nEDGE_SE2 3 4 1 0 0 1 0 0 1 0 1\n");
    const GraphReadCounts counts = readGraph(in, graph, factory);
    EXPECT_EQ(counts.vertices, 2);
    EXPECT_NE(dynamic_cast<TaggedPose*>(graph.vertex(3)), nullptr);
    std::ostringstream out;
    writeGraph(out, graph, factory);
    // The first line is 20 characters and a newline; the 22nd character is the V of the next
    // vertex line.
    EXPECT_EQ(out.str().substr(0, 22), "TaggedPose 3 1 2 0.5\nV");
    // Without the tag the class cannot be written, and its lines are unknown.
    std::ostringstream refused;
    EXPECT_THROW(writeGraph(refused, graph), std::invalid_argument);
    // The missing tag is noticed before any output, so a refused write leaves no partial text
    // behind.
    EXPECT_TRUE(refused.str().empty());
    SparseOptimizer other;
    std::istringstream again("TaggedPose 3 1 2 0.5\n");
    EXPECT_THROW(readGraph(again, other), GraphFormatError);

    factory.reset();
    EXPECT_FALSE(factory.knows("TaggedPose"));
    // Only the five standard tags remain: two for vertices and three for edges.
    EXPECT_EQ(factory.tags().size(), 5u);
}

}  // namespace
}  // namespace goc::graph
