/*
 * Checks how one output fans calls out to a list of others, and how the configuration owns that
 * list. The recording outputs append each call as text to one shared log, so a single comparison
 * shows both which writer was chosen and the order across outputs. A vertex is routed by its kind
 * and class together, an edge by its class. Each test fills the configuration first and then
 * builds the fan-out over its list.
 */
#include "goc/output/GraphOutputConfiguration.h"
#include "goc/output/MultiGraphOutput.h"
#include "goc/output/testsupport/RecordingGraphOutput.h"

#include <gtest/gtest.h>

#include <memory>

namespace goc::output {
namespace {

namespace cge = goc::customgraphelements;
using testsupport::CallLog;
using testsupport::RecordingGraphOutput;

/// A configuration that tests fill with recording outputs.
class TestConfiguration : public GraphOutputConfiguration {
public:
    // The recorder logs its own deletion, so the log must outlive the configuration; the tests
    // declare the log first for that reason.
    RecordingGraphOutput& add(CallLog& log, const std::string& name)
    {
        auto output = std::make_unique<RecordingGraphOutput>(log, name);
        // Taken before the move, which leaves the unique_ptr empty. The object itself stays where
        // it is, so the reference is valid as long as the configuration.
        RecordingGraphOutput& added = *output;
        addOutput(std::move(output));
        return added;
    }
};

// The kind is set independently of the class V, which lets the tests build pairs that do not fit
// together.
template <typename V>
std::unique_ptr<V> vertexOf(int id, std::int32_t kind)
{
    auto vertex = std::make_unique<V>();
    vertex->setId(id);
    vertex->kind = kind;
    return vertex;
}

TEST(MultiGraphOutput, EmptyListAcceptsEveryCall)
{
    const GraphOutputList none;
    MultiGraphOutput output(none);
    const auto pose = vertexOf<cge::ZavPoseVertex>(0, cge::kNodePoseVertex);
    const goc::graph::EdgeSE2 edge;
    output.open();
    output.writeGraphInfo({{kEdgeCount, 1}});
    output.writeVertex(pose.get());
    output.writeEdge(&edge);
    output.close();
    EXPECT_TRUE(none.empty());
}

TEST(MultiGraphOutput, VerticesReachTheWriterOfTheirKindAndClass)
{
    CallLog log;
    TestConfiguration configuration;
    configuration.add(log, "");
    MultiGraphOutput output(configuration.getOutputs());

    // Vertices with IDs 1 to 4 are expected in the log. Those from 10 on, and the last one without
    // an ID set here, must be dropped silently.
    std::vector<std::unique_ptr<goc::graph::Vertex>> vertices;
    vertices.push_back(vertexOf<cge::ZavPoseVertex>(1, cge::kNodePoseVertex));
    vertices.push_back(vertexOf<cge::ZavPositionVertex>(2, cge::kFixedPositionVertex));
    vertices.push_back(vertexOf<cge::ZavPoseVertex>(3, cge::kOtherPoseVertex));
    vertices.push_back(vertexOf<cge::DonuPointLandmarkVertex>(4, cge::kLandmarkVertex));
    vertices.push_back(vertexOf<cge::ZavPoseVertex>(10, cge::kUnsetVertex));      // factory-made
    vertices.push_back(vertexOf<cge::ZavPoseVertex>(11, 5));                      // unknown kind
    vertices.push_back(vertexOf<cge::ZavPositionVertex>(12, cge::kNodePoseVertex));  // kind of another class
    vertices.push_back(vertexOf<cge::ZavPoseVertex>(13, cge::kLandmarkVertex));
    vertices.push_back(std::make_unique<goc::graph::VertexSE2>());                 // no metadata
    for (const auto& vertex : vertices) {
        output.writeVertex(vertex.get());
    }
    output.writeVertex(nullptr);
    // The output's name is empty, so the entries carry no prefix such as "a ".
    EXPECT_EQ(log, (CallLog{"pose 1", "position 2", "pose 3", "landmark 4"}));
}

TEST(MultiGraphOutput, EdgesReachTheWriterOfTheirClass)
{
    CallLog log;
    TestConfiguration configuration;
    configuration.add(log, "");
    MultiGraphOutput output(configuration.getOutputs());

    // The edges have no vertices attached: the routing looks at the class alone. The two mixed
    // classes differ just in the order of their ends and must not be confused.
    goc::graph::EdgeSE2 poseToPose;
    poseToPose.setId(1);
    goc::graph::EdgePointXYSE2 positionToPose;
    positionToPose.setId(2);
    goc::graph::EdgeSE2PointXY poseToPosition;
    poseToPosition.setId(3);
    output.writeEdge(&poseToPose);
    output.writeEdge(&positionToPose);
    output.writeEdge(&poseToPosition);
    output.writeEdge(nullptr);
    EXPECT_EQ(log, (CallLog{"EdgeSE2 1", "EdgePointXYSE2 2", "EdgeSE2PointXY 3"}));
}

TEST(MultiGraphOutput, EveryCallReachesEveryOutputInListOrder)
{
    CallLog log;
    TestConfiguration configuration;
    configuration.add(log, "a");
    configuration.add(log, "b");
    MultiGraphOutput output(configuration.getOutputs());
    const auto pose = vertexOf<cge::ZavPoseVertex>(7, cge::kOtherPoseVertex);
    goc::graph::EdgeSE2 edge;
    edge.setId(9);

    output.open();
    output.writeGraphInfo({{kEdgeCount, 1}, {kPoseVertexCount, 1}});
    output.writeVertex(pose.get());
    output.writeEdge(&edge);
    output.close();
    // Each call finishes with both outputs before the next one starts. Graph info is logged as
    // key:count, so "1:1 2:1" is one edge and one pose.
    EXPECT_EQ(log, (CallLog{"a open", "b open", "a info 1:1 2:1", "b info 1:1 2:1", "a pose 7", "b pose 7",
                            "a EdgeSE2 9", "b EdgeSE2 9", "a close", "b close"}));
}

TEST(MultiGraphOutput, AnExceptionLeavesTheFanOutAtOnce)
{
    CallLog log;
    TestConfiguration configuration;
    configuration.add(log, "a");
    configuration.add(log, "b").throwOn("pose");
    configuration.add(log, "c");
    MultiGraphOutput output(configuration.getOutputs());
    const auto pose = vertexOf<cge::ZavPoseVertex>(1, cge::kNodePoseVertex);

    EXPECT_THROW(output.writeVertex(pose.get()), std::runtime_error);
    // Output b logs the call and then throws, so its entry is there; c is not reached.
    EXPECT_EQ(log, (CallLog{"a pose 1", "b pose 1"}));
}

TEST(GraphOutputConfiguration, DeletesItsOutputsFromTheLastToTheFirst)
{
    // The inner block ends the configuration's life while the log is still there to be read.
    CallLog log;
    {
        TestConfiguration configuration;
        EXPECT_TRUE(configuration.getOutputs().empty());
        configuration.add(log, "first");
        configuration.add(log, "second");
        configuration.add(log, "third");
        EXPECT_EQ(configuration.getOutputs().size(), 3U);
    }
    EXPECT_EQ(log, (CallLog{"third deleted", "second deleted", "first deleted"}));
}

}  // namespace
}  // namespace goc::output
