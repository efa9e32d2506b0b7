// A configuration built from the output settings: which outputs, in which order, and a dump
// through it.
#include "goc/output/ApxTxtFileOutput.h"
#include "goc/output/CsvFileOutput.h"
#include "goc/output/DonuGraphOutput.h"
#include "goc/output/G2oFileOutput.h"
#include "goc/output/GmlFileOutput.h"
#include "goc/output/GraphOutputConfiguration.h"
#include "goc/output/GraphOutputSettings.h"
#include "goc/output/MarloLmGmlFileOutput.h"
#include "goc/output/MultiGraphOutput.h"
#include "goc/output/ShapefileOutput.h"
#include "goc/output/WktFileOutput.h"
#include "goc/output/testsupport/TestGraph.h"
#include "goc/output/testsupport/TestGraphMedia.h"

#include <gtest/gtest.h>

namespace goc::output {
namespace {

using testsupport::readFile;
using testsupport::readLines;
using testsupport::TempDir;
using testsupport::TestGraph;

using testsupport::copyOf;

// Yields one entry per output in list order. An output that does not cast to BaseFileOutput gives
// "?" so that positions in the result still match positions in the configuration.
std::vector<std::string> fileNames(const GraphOutputConfiguration& configuration)
{
    std::vector<std::string> names;
    for (const AbstractGraphOutput* output : configuration.getOutputs()) {
        const auto* file = dynamic_cast<const BaseFileOutput*>(output);
        names.push_back(file != nullptr ? file->getFileName() : "?");
    }
    return names;
}

TEST(GraphOutputConfiguration, BuildsTheEnabledKindsInKindOrder)
{
    GraphOutputSettings settings;
    EXPECT_TRUE(GraphOutputConfiguration(settings).getOutputs().empty());

    settings.enableGmlFileOutput("doc");
    settings.enableG2oFileOutput("graph");
    const GraphOutputConfiguration two(settings);
    ASSERT_EQ(two.getOutputs().size(), 2u);
    // GML was enabled before g2o, yet g2o comes first: the list follows the kinds and not the
    // order of the enable calls.
    EXPECT_NE(dynamic_cast<const G2oFileOutput*>(two.getOutputs()[0]), nullptr);
    EXPECT_NE(dynamic_cast<const GmlFileOutput*>(two.getOutputs()[1]), nullptr);
    // Before the first dump the file counter is 0, so "graph" becomes "graph0000.g2o": base name,
    // four digits, extension.
    EXPECT_EQ(fileNames(two), (std::vector<std::string>{"graph0000.g2o", "doc0000.gml"}));

    // Disabling takes the kind out of the next configuration but leaves its name stored, so the
    // two checks below differ on purpose.
    settings.disableOutput(kG2oFileOutput);
    EXPECT_EQ(settings.getFileName(kG2oFileOutput), "graph");
    EXPECT_EQ(fileNames(GraphOutputConfiguration(settings)), std::vector<std::string>{"doc0000.gml"});
}

TEST(GraphOutputConfiguration, ADumpThroughItWritesEveryEnabledKind)
{
    TempDir dir;
    GraphOutputSettings settings;
    settings.enableG2oFileOutput(dir.file("g"));
    settings.enableCsvFileOutput(dir.file("c"));
    settings.enableApxTxtFileOutput(dir.file("a"));
    settings.enableWktFileOutput(dir.file("w"));
    settings.enableGmlFileOutput(dir.file("m"));
    settings.enableShapefileOutput(dir.file("s"));
    settings.enableMarloLmGmlFileOutput(dir.file("l"));
    testsupport::TestGraphMedia media;
    // The cast picks the address of the GraphMedia base before the pointer is handed over; the
    // address of the derived object need not be the same.
    settings.enableDonuGraphOutput(static_cast<GraphMedia*>(&media));
    const GraphOutputConfiguration configuration(settings);
    ASSERT_EQ(configuration.getOutputs().size(), 8u);
    EXPECT_NE(dynamic_cast<const DonuGraphOutput*>(configuration.getOutputs().front()), nullptr);
    EXPECT_NE(dynamic_cast<const MarloLmGmlFileOutput*>(configuration.getOutputs().back()), nullptr);

    TestGraph graph;
    graph.pose(1, 500000, 5800000, 0, 1, 1500000000000000);
    graph.landmark(2, 500010, 5800010);
    MultiGraphOutput output(configuration.getOutputs());
    // The counts are given by hand and must match the graph, because the in-memory output sizes
    // its arrays from them and drops records beyond them.
    graph.dump(output, {{kEdgeCount, 0}, {kPoseVertexCount, 1}, {kPositionVertexCount, 0}, {kLandmarkVertexCount, 1}});
    EXPECT_EQ(copyOf(media.poses.get(0).x), 500000.0);
    EXPECT_EQ(copyOf(media.landmarks.get(0).x), 500010.0);
    EXPECT_NE(readFile(dir.file("l0000.gml")).find(">POLE<"), std::string::npos);
    for (const char* name : {"g0000.g2o", "c0000.csv", "a0000.txt", "w0000.wkt", "m0000.gml", "s0000vtx.shp",
                             "s0000edge.shp"}) {
        EXPECT_TRUE(dir.exists(name)) << name;
    }
    // One line precedes the pose line; the landmark adds none to this file.
    ASSERT_EQ(readLines(dir.file("c0000.csv")).size(), 2u);
    // 1500000000 s less the GPS epoch at 315964800 s leaves 1184035200 s, which is 441600 s into
    // its week; 441600 + 18 = 441618.
    EXPECT_NE(readLines(dir.file("c0000.csv"))[1].find(",441618,"), std::string::npos);  // offset 18 s
    // Here the value is 441600 - 18 = 441582, which is 36 below the CSV value, so the two
    // expectations cannot share a constant.
    EXPECT_EQ(readLines(dir.file("a0000.txt"))[0].substr(0, 8), "441582, ");
}

TEST(GraphOutputConfiguration, TheGeodeticOutputsReadInTheSettingsFrame)
{
    TempDir dir;
    const OutputUtmFrame frame{33, true};
    GraphOutputSettings settings;
    settings.enableCsvFileOutput(dir.file("c"));
    settings.enableApxTxtFileOutput(dir.file("a"));
    // The frame is set after the enable calls but before the configuration is built, and the
    // outputs still pick it up.
    settings.setUtmFrame(&frame);
    const GraphOutputConfiguration configuration(settings);
    TestGraph graph;
    graph.pose(1, 500000, 5800000, 0, 1, 1500000000000000);
    MultiGraphOutput output(configuration.getOutputs());
    graph.dump(output);
    // Longitude 15 follows from the frame: zone 33 has its central meridian at 33 * 6 - 183 = 15
    // degrees, and easting 500000 lies on that meridian.
    EXPECT_NE(readLines(dir.file("c0000.csv")).at(1).find(",15,0,500000,5800000,"), std::string::npos);
    EXPECT_NE(readLines(dir.file("a0000.txt")).at(0).find(", 15, 0, 500000, 5800000, "), std::string::npos);
}

}  // namespace
}  // namespace goc::output
