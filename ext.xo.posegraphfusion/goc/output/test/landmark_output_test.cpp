// The landmark GML output: pole landmarks of the landmark vertices, one document per dump.
#include "goc/output/MarloLmGmlFileOutput.h"
#include "goc/output/OutputUtmFrame.h"
#include "goc/output/testsupport/TestGraph.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace goc::output {
namespace {

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::TestGraph;
using ::testing::HasSubstr;
using ::testing::Not;

/// The texts of every property of that name in document order.
std::vector<std::string> propertyValues(const std::string& path, const std::string& name)
{
    TiXmlDocument document;
    // A failed load is recorded without stopping the function; the handle chain below then finds
    // no element, so the failure is reported and an empty list comes back.
    EXPECT_TRUE(document.LoadFile(path)) << path;
    std::vector<std::string> values;
    // Each handle step tolerates a missing parent, so a gap at any level ends as a null pointer
    // here.
    const TiXmlElement* landmarks = TiXmlHandle(&document)
                                        .FirstChildElement("KDXDataFile")
                                        .FirstChildElement("featureCollection")
                                        .FirstChildElement("landmarks")
                                        .ToElement();
    if (landmarks == nullptr) {
        ADD_FAILURE() << "no landmarks element in " << path;
        return values;
    }
    for (const TiXmlElement* f = landmarks->FirstChildElement("feature"); f; f = f->NextSiblingElement("feature")) {
        for (const TiXmlElement* p = f->FirstChildElement("property"); p; p = p->NextSiblingElement("property")) {
            if (p->Attribute("name") == name) {
                // An element without text still gets an entry, so the values stay lined up with
                // the features they belong to.
                values.emplace_back(p->GetText() != nullptr ? p->GetText() : "");
            }
        }
    }
    return values;
}

TEST(LandmarkOutput, LandmarkVerticesBecomePolesInWriteOrder)
{
    TempDir dir;
    TestGraph graph;
    auto& a = graph.pose(1, 500000, 5800000, 0, 1, 1000);
    // Id 7 goes in before id 5, so output sorted by id would fail the order checks. The poses, the
    // position and the edge around them must leave no trace in the lists.
    graph.landmark(7, 500010, 5800010, 2, 4, 7000);
    graph.position(3, 500020, 5800020);
    graph.landmark(5, 500030, 5800030, 1, 4, 5000);
    auto& b = graph.pose(2, 500001, 5800000, 0, 1, 2000);
    graph.edgeSE2(a, b, goc::graph::SE2(1, 0, 0));

    MarloLmGmlFileOutput output(dir.file("lm"));
    // The name is already known before the dump and carries the number the next dump will use.
    EXPECT_EQ(output.getFileName(), dir.file("lm0000.gml"));
    graph.dump(output);
    const std::string path = dir.file("lm0000.gml");
    EXPECT_EQ(propertyValues(path, "ID"), (std::vector<std::string>{"7", "5"}));
    EXPECT_EQ(propertyValues(path, "Type"), (std::vector<std::string>{"POLE", "POLE"}));
    EXPECT_EQ(propertyValues(path, "Timestamp [us]"), (std::vector<std::string>{"7000", "5000"}));
    EXPECT_EQ(propertyValues(path, "Cov1"), (std::vector<std::string>{"0,0,0,0", "0,0,0,0"}));
    EXPECT_EQ(propertyValues(path, "Belief"), (std::vector<std::string>{"0.000000", "0.000000"}));
    // With no frame set, easting 500000 lies on 9 degrees east. At this latitude a degree of
    // longitude spans about 68 km, so 10 m further east adds about 0.000146 degrees.
    EXPECT_THAT(readFile(path), HasSubstr("<gml:coordinates>9.000146"));  // longitude of easting 500010
    EXPECT_TRUE(output.collection().getPointLandmarks().empty());

    // The next dump writes its own landmarks only.
    TestGraph next;
    // Reusing the output with a second graph shows whether landmarks 7 and 5 linger: the list must
    // hold 8 alone, in the file with the next number.
    next.landmark(8, 500040, 5800040);
    next.dump(output);
    EXPECT_EQ(propertyValues(dir.file("lm0001.gml"), "ID"), std::vector<std::string>{"8"});
}

TEST(LandmarkOutput, ADumpWithoutLandmarksIsAnEmptyDocument)
{
    TempDir dir;
    TestGraph graph;
    graph.pose(1, 500000, 5800000, 0);
    MarloLmGmlFileOutput output(dir.file("lm"));
    graph.dump(output);
    const std::string text = readFile(dir.file("lm0000.gml"));
    EXPECT_THAT(text, HasSubstr("<ColumnDefinitions>"));
    // The element is written even without children; propertyValues depends on it to tell an empty
    // dump from a broken document.
    EXPECT_THAT(text, HasSubstr("<landmarks />"));
    EXPECT_THAT(text, Not(HasSubstr("<feature>")));
}

TEST(LandmarkOutput, TheLandmarksAreReadInTheGraphsFrame)
{
    TempDir dir;
    const OutputUtmFrame zone33{33, true};
    TestGraph graph;
    graph.landmark(1, 500000, 5800000);
    MarloLmGmlFileOutput output(dir.file("lm"));
    // The frame is passed by address, so it is declared ahead of the output and outlives the dump.
    output.setUtmFrame(&zone33);
    graph.dump(output);
    // Easting 500000 is the central meridian of every zone: 33 * 6 - 183 = 15 degrees here, where
    // zone 32 would give 9.
    EXPECT_THAT(readFile(dir.file("lm0000.gml")), HasSubstr("<gml:coordinates>15,"));
}

}  // namespace
}  // namespace goc::output
