// The GML exporter: the document it builds, its features and its refusals.
#include "GMLExporter.h"
#include "zav/util/StreamLogger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace GMLExporter {
namespace {

// One logged message as the sink received it, without the line number, which would change with
// every edit of the exporter.
struct Line {
    std::string text;
    std::int32_t level;
    std::string file;
};

// Stands in for the logger's output and keeps the messages in memory, so that a test can count
// them and compare their text.
class CaptureSink : public ZAV::util::ILoggerOut {
public:
    void write(const std::string& text, std::int32_t level, const std::string& file, std::int32_t) override
    {
        lines.push_back({text, level, file});
    }
    std::vector<Line> lines;
};

// Redirects the process-wide logger to the sink for the length of one test and hands the test an
// exporter that is already configured with three columns.
class ExporterTest : public ::testing::Test {
protected:
    ExporterTest() : logger(ZAV::util::StreamLogger::global())
    {
        previousSink = logger.output();
        previousVerbosity = logger.getVerbosity();
        // output() yields a reference to the logger's sink pointer, so the assignment replaces the
        // sink; the old pointer was saved above.
        logger.output() = &sink;
        exporter.clear();
        exporter.setFileName("unused.gml");
        exporter.createXMLConfiguration(columns);
    }
    ~ExporterTest() override
    {
        // The global logger outlives this fixture. Restoring the pointer here, before the members
        // are destroyed, keeps it from pointing at a dead sink.
        logger.output() = previousSink;
        logger.setVerbosity(previousVerbosity);
    }

    std::string printed() const
    {
        // The printer's default layout, four blanks per level and a line feed after a node, is
        // what the expected text in the first test relies on.
        TiXmlPrinter printer;
        exporter.document().Accept(&printer);
        return printer.CStr();
    }
    const TiXmlElement* landmarks() const
    {
        // The handle wants a non-const pointer, hence the cast; nothing is modified. A missing
        // element along the chain gives null instead of a crash.
        return TiXmlHandle(const_cast<TiXmlDocument*>(&exporter.document()))
            .FirstChildElement("KDXDataFile")
            .FirstChildElement("featureCollection")
            .FirstChildElement("landmarks")
            .ToElement();
    }
    int featureCount() const
    {
        int n = 0;
        // Starts at the first feature element and then counts its element siblings whatever their
        // name.
        for (const TiXmlElement* f = landmarks()->FirstChildElement("feature"); f; f = f->NextSiblingElement()) {
            ++n;
        }
        return n;
    }

    ZAV::util::StreamLogger& logger;
    ZAV::util::ILoggerOut* previousSink = nullptr;
    std::int32_t previousVerbosity = 0;
    CaptureSink sink;
    // Type 7 lies outside the enumeration, so the third column exercises the "UNKNOWN" type name.
    ColumnDefinitions columns = {{kStringColumn, "Name"}, {kDoubleColumn, "Value"}, {7, "Other"}};
    cGMLExporter exporter;
};

TEST_F(ExporterTest, TheConfigurationBuildsDeclarationRootTemplateAndAnEmptyCollection)
{
    // Compares the complete text, so element order, attribute order and indentation are all
    // pinned. The empty collection shows as a self-closed landmarks element.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
        "<KDXDataFile xmlns:gml=\"http://www.opengis.net/gml\" "
        "xmlns:xsi=\"http://www.w3.org/2000/10/XMLSchema-instance\">\n"
        "    <KDXGMLInputTemplate>\n"
        "        <CollectionElement>featureCollection</CollectionElement>\n"
        "        <FeatureElement>feature</FeatureElement>\n"
        "        <GeometryElement>geometry</GeometryElement>\n"
        "        <ColumnDefinitions>\n"
        "            <column>\n"
        "                <name>Name</name>\n"
        "                <type>STRING</type>\n"
        "                <valueElement elementName=\"property\" attributeName=\"name\" attributeValue=\"Name\" />\n"
        "                <valueLocation position=\"body\" />\n"
        "            </column>\n"
        "            <column>\n"
        "                <name>Value</name>\n"
        "                <type>DOUBLE</type>\n"
        "                <valueElement elementName=\"property\" attributeName=\"name\" attributeValue=\"Value\" />\n"
        "                <valueLocation position=\"body\" />\n"
        "            </column>\n"
        "            <column>\n"
        "                <name>Other</name>\n"
        "                <type>UNKNOWN</type>\n"
        "                <valueElement elementName=\"property\" attributeName=\"name\" attributeValue=\"Other\" />\n"
        "                <valueLocation position=\"body\" />\n"
        "            </column>\n"
        "        </ColumnDefinitions>\n"
        "    </KDXGMLInputTemplate>\n"
        "    <featureCollection>\n"
        "        <landmarks />\n"
        "    </featureCollection>\n"
        "</KDXDataFile>\n";
    EXPECT_EQ(printed(), expected);
}

TEST_F(ExporterTest, OnePairIsAPointAndMorePairsALineStringWithOnePropertyPerColumn)
{
    ASSERT_TRUE(exporter.addFeature({1.5, 2.25}, {"a", "0.5", ""}));
    // Three pairs with mixed magnitudes: 3 prints without decimals and 1e-7 as 1e-07, which fixes
    // the number format of the coordinate text.
    ASSERT_TRUE(exporter.addFeature({1.5, 2.25, 3, 4, 0.1, 1e-7}, {"b", "", "x"}));
    const TiXmlElement* point = landmarks()->FirstChildElement("feature");
    const TiXmlElement* line = point->NextSiblingElement("feature");
    // Must hold before the line feature is read below, since a null pointer would end the whole
    // test program.
    ASSERT_NE(line, nullptr);
    const auto coordinates = [](const TiXmlElement* feature, const char* shape) {
        const TiXmlElement* text =
            TiXmlHandle(const_cast<TiXmlElement*>(feature)).FirstChildElement("geometry").FirstChildElement(shape).FirstChildElement(
                "gml:coordinates").ToElement();
        return text != nullptr && text->GetText() != nullptr ? std::string(text->GetText()) : std::string("<none>");
    };
    EXPECT_EQ(coordinates(point, "gml:Point"), "1.5,2.25");
    EXPECT_EQ(coordinates(line, "gml:LineString"), "1.5,2.25 3,4 0.1,1e-07");

    std::vector<std::pair<std::string, std::string>> properties;
    for (const TiXmlElement* p = point->FirstChildElement("property"); p; p = p->NextSiblingElement("property")) {
        // GetText gives null for an element without text, so an empty value is compared as an
        // empty string either way.
        properties.emplace_back(p->Attribute("name"), p->GetText() != nullptr ? p->GetText() : "");
    }
    const std::vector<std::pair<std::string, std::string>> expected = {{"Name", "a"}, {"Value", "0.5"}, {"Other", ""}};
    EXPECT_EQ(properties, expected);
}

TEST_F(ExporterTest, RefusedFeaturesAreLoggedAboveVerbosityZeroAndAppendNothing)
{
    struct Case {
        std::vector<double> coordinates;
        std::vector<std::string> values;
        std::string message;
    };
    // The rows break one rule apiece: the first two carry the right three values with bad
    // coordinates, the last a good pair with two values for three columns.
    const std::vector<Case> cases = {
        {{}, {"a", "b", "c"}, "Error in GMLExporter: coordinate vector is empty."},
        {{1, 2, 3}, {"a", "b", "c"}, "Error in GMLExporter: Size of coordinate vector is odd."},
        {{1, 2},
         {"a", "b"},
         "Error in GMLExporter: Length of given data vector does not match the length of elements specified in "
         "createXMLConfiguration."},
    };
    // Taken before the refusals and compared after them, so that even a half-built feature left
    // behind would be noticed.
    const std::string before = printed();
    for (const Case& c : cases) {
        // The message threshold is 1: verbosity 1 lets the error through, verbosity 0 suppresses
        // it. The refusal itself must be the same in both runs.
        logger.setVerbosity(1);
        sink.lines.clear();
        EXPECT_FALSE(exporter.addFeature(c.coordinates, c.values));
        // An assertion, because the next lines index the first entry.
        ASSERT_EQ(sink.lines.size(), 1u) << c.message;
        EXPECT_EQ(sink.lines[0].text, c.message);
        EXPECT_EQ(sink.lines[0].level, 2);
        EXPECT_EQ(sink.lines[0].file, "GMLExporter");

        logger.setVerbosity(0);
        sink.lines.clear();
        EXPECT_FALSE(exporter.addFeature(c.coordinates, c.values));
        EXPECT_TRUE(sink.lines.empty()) << c.message;
    }
    EXPECT_EQ(featureCount(), 0);
    EXPECT_EQ(printed(), before);

    // The graph document's six columns given five values.
    exporter.clear();
    // Six equal columns. The clear() above is needed because landmarks() would otherwise find the
    // first root with its three-column document.
    exporter.createXMLConfiguration(ColumnDefinitions(6, {kStringColumn, "c"}));
    logger.setVerbosity(1);
    sink.lines.clear();
    EXPECT_FALSE(exporter.addFeature({1, 2}, std::vector<std::string>(5, "v")));
    EXPECT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(featureCount(), 0);
    // The same pair with six values is accepted, which shows that the count alone caused the
    // refusal before.
    EXPECT_TRUE(exporter.addFeature({1, 2}, std::vector<std::string>(6, "v")));
    EXPECT_EQ(featureCount(), 1);
}

TEST_F(ExporterTest, ClearEmptiesTheDocumentAndSaveAnswersWhetherTheFileWasWritten)
{
    // SaveFile does not create directories, so opening the file fails and save() answers false.
    exporter.setFileName("/nonexistent-directory/graph.gml");
    EXPECT_FALSE(exporter.save());
    exporter.clear();
    EXPECT_EQ(exporter.document().FirstChild(), nullptr);
    // After a clear the exporter can be configured again; the count of 0 also shows that the
    // landmarks element is back.
    exporter.createXMLConfiguration(columns);
    EXPECT_EQ(featureCount(), 0);
    // A negative type is as unknown as one above the enumeration.
    EXPECT_EQ(cGMLExporter::getTypeName({-1, "x"}), "UNKNOWN");
}

}  // namespace
}  // namespace GMLExporter
