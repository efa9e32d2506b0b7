/*
 * Checks the vertex classes that join a graph vertex with metadata: what the global factory makes
 * of their tags, the defaults they start with, and what the graph's text form keeps of them. The
 * fixture registers the element types first, since construction by tag depends on it.
 */
#include "GraphElementTypes.h"
#include "customgraphelements/DonuPointLandmarkVertex.h"
#include "customgraphelements/ZavPoseVertex.h"
#include "customgraphelements/ZavPositionVertex.h"
#include "goc/output/testsupport/RecordingGraphOutput.h"
#include "graph/Factory.h"
#include "graph/GraphText.h"
#include "graph/SparseOptimizer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <typeinfo>

namespace goc::customgraphelements {
namespace {

class CustomGraphElements : public ::testing::Test {
protected:
    // Runs before each test on the one global factory, so registration has to bear being repeated.
    void SetUp() override { goc::lib::registerGraphElementTypes(goc::graph::Factory::global()); }
};

TEST_F(CustomGraphElements, FactoryMadeVerticesCarryTheDefaultMetadataAndReachNoWriter)
{
    goc::output::testsupport::CallLog log;
    goc::output::testsupport::RecordingGraphOutput output(log);
    for (const char* tag : {"ZavPoseVertex", "ZavPositionVertex"}) {
        const std::unique_ptr<goc::graph::Element> element = goc::graph::Factory::global().construct(tag);
        const auto* vertex = dynamic_cast<const goc::graph::Vertex*>(element.get());
        ASSERT_NE(vertex, nullptr) << tag;
        // Vertex and metadata are unrelated bases, so this cast succeeds only if the made object
        // really derives from both.
        const auto* info = dynamic_cast<const ZavVertexInfo*>(vertex);
        ASSERT_NE(info, nullptr) << tag;
        EXPECT_EQ(info->sourceId, -1) << tag;
        EXPECT_EQ(info->timestamp, 0) << tag;
        EXPECT_EQ(info->kind, kUnsetVertex) << tag;
        output.writeVertex(vertex);
    }
    // An unset kind selects no writer, so neither vertex leaves a call in the log.
    EXPECT_TRUE(log.empty());
}

TEST_F(CustomGraphElements, CreatorsAreNamedByTheRuntimeTypeNames)
{
    const auto& factory = goc::graph::Factory::global();
    const std::unique_ptr<goc::graph::Element> pose = factory.construct("ZavPoseVertex");
    const std::unique_ptr<goc::graph::Element> position = factory.construct("ZavPositionVertex");
    const goc::graph::Element& poseElement = *pose;
    const goc::graph::Element& positionElement = *position;
    EXPECT_EQ(typeid(poseElement), typeid(ZavPoseVertex));
    EXPECT_EQ(typeid(positionElement), typeid(ZavPositionVertex));
    // The names are in the Itanium ABI's mangled form, where each number is the length of the name
    // after it; renaming a class or namespace changes them.
    EXPECT_STREQ(goc::graph::TypedElementCreator<ZavPoseVertex>().type().name(),
                 "N3goc19customgraphelements13ZavPoseVertexE");
    EXPECT_STREQ(goc::graph::TypedElementCreator<ZavPositionVertex>().type().name(),
                 "N3goc19customgraphelements17ZavPositionVertexE");
}

TEST_F(CustomGraphElements, LandmarkVertexStartsWithoutGridAndObservations)
{
    const DonuPointLandmarkVertex landmark;
    EXPECT_EQ(landmark.sourceId, -1);
    EXPECT_EQ(landmark.kind, kUnsetVertex);
    EXPECT_EQ(landmark._searchGridPtr, nullptr);
    EXPECT_EQ(landmark.observationCount, 0);
    // Eigen may use aligned 16-byte loads on a fixed-size 2x2 double matrix, so the object's
    // layout must keep that alignment.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(landmark.landmarkMatrix.data()) % 16, 0U);
    // The landmark class is not registered, so the factory has no tag for it.
    EXPECT_EQ(goc::graph::Factory::global().tagOf(landmark), nullptr);
}

TEST_F(CustomGraphElements, TextFormHoldsTagIdAndEstimateOnly)
{
    goc::graph::SparseOptimizer graph;
    auto pose = std::make_unique<ZavPoseVertex>();
    pose->setId(0);
    pose->setEstimate(goc::graph::SE2(1.5, -2.0, 0.25));
    pose->sourceId = 1;
    pose->kind = kNodePoseVertex;
    auto position = std::make_unique<ZavPositionVertex>();
    position->setId(1);
    position->setEstimate(Eigen::Vector2d(3.0, 4.0));
    position->sourceId = 10;
    position->kind = kFixedPositionVertex;
    // The graph takes ownership here; both local pointers are empty afterwards.
    ASSERT_TRUE(graph.addVertex(std::move(pose)));
    ASSERT_TRUE(graph.addVertex(std::move(position)));

    std::ostringstream text;
    goc::graph::writeGraph(text, graph);
    // Source 10 and the kinds set above do not appear: the metadata is lost in this form.
    EXPECT_EQ(text.str(), "ZavPoseVertex 0 1.5 -2 0.25\nZavPositionVertex 1 3 4\n");
}

}  // namespace
}  // namespace goc::customgraphelements
