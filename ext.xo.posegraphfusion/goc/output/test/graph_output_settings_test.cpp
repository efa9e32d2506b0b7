/*
 * Checks the store of output settings on its own, without building outputs from it. Each file kind
 * has an enabled flag and a name, while the in-memory kind has a media pointer. Enabling sets the
 * flag and the value together; disabling clears the flag and leaves the value. Kinds out of range
 * are answered as disabled and unnamed.
 */
#include "goc/output/GraphOutputSettings.h"

#include <gtest/gtest.h>

namespace goc::output {
namespace {

TEST(GraphOutputSettings, AllDisabledAfterConstruction)
{
    const GraphOutputSettings settings;
    for (unsigned kind = 0; kind < kGraphOutputKindCount; ++kind) {
        EXPECT_FALSE(settings.isOutputEnabled(kind)) << kind;
        EXPECT_EQ(settings.getFileName(kind), "") << kind;
    }
    EXPECT_EQ(settings.getGraphMedia(), nullptr);
}

TEST(GraphOutputSettings, EachEnableSetsItsKindAndName)
{
    struct Case {
        // The file kinds share one signature, so a table can drive them. The in-memory kind takes
        // a pointer and is covered by the next test.
        void (GraphOutputSettings::*enable)(const std::string&);
        unsigned kind;
    };
    const Case cases[] = {
        {&GraphOutputSettings::enableG2oFileOutput, kG2oFileOutput},
        {&GraphOutputSettings::enableCsvFileOutput, kCsvFileOutput},
        {&GraphOutputSettings::enableApxTxtFileOutput, kApxTxtFileOutput},
        {&GraphOutputSettings::enableWktFileOutput, kWktFileOutput},
        {&GraphOutputSettings::enableGmlFileOutput, kGmlFileOutput},
        {&GraphOutputSettings::enableShapefileOutput, kShapefileOutput},
        {&GraphOutputSettings::enableMarloLmGmlFileOutput, kMarloLmGmlFileOutput},
    };
    for (const Case& c : cases) {
        // Fresh settings for each case, so a flag or name that spills into another kind shows up.
        // The second call must replace the first name.
        GraphOutputSettings settings;
        (settings.*c.enable)("first");
        (settings.*c.enable)("last");
        for (unsigned kind = 0; kind < kGraphOutputKindCount; ++kind) {
            EXPECT_EQ(settings.isOutputEnabled(kind), kind == c.kind) << c.kind << " " << kind;
            EXPECT_EQ(settings.getFileName(kind), kind == c.kind ? "last" : "") << c.kind << " " << kind;
        }
    }
}

TEST(GraphOutputSettings, DisableKeepsTheStoredValue)
{
    GraphOutputSettings settings;
    // An int will do as media, since the test compares its address and nothing reads through it.
    int media = 0;
    settings.enableDonuGraphOutput(&media);
    settings.enableGmlFileOutput("graph");
    EXPECT_TRUE(settings.isOutputEnabled(kDonuGraphOutput));
    settings.disableOutput(kDonuGraphOutput);
    settings.disableOutput(kGmlFileOutput);
    EXPECT_FALSE(settings.isOutputEnabled(kDonuGraphOutput));
    EXPECT_FALSE(settings.isOutputEnabled(kGmlFileOutput));
    EXPECT_EQ(settings.getGraphMedia(), &media);
    EXPECT_EQ(settings.getFileName(kGmlFileOutput), "graph");
}

TEST(GraphOutputSettings, KindsBeyondEightAnswerFalseAndChangeNothing)
{
    GraphOutputSettings settings;
    settings.enableG2oFileOutput("g");
    const GraphOutputSettings before = settings;
    for (unsigned kind : {9u, 10u, 1000u}) {
        settings.disableOutput(kind);
        EXPECT_FALSE(settings.isOutputEnabled(kind));
        EXPECT_EQ(settings.getFileName(kind), "");
    }
    // Compared with the copy taken before the calls: g2o must still be on, and the other kinds
    // off.
    for (unsigned kind = 0; kind < kGraphOutputKindCount; ++kind) {
        EXPECT_EQ(settings.isOutputEnabled(kind), before.isOutputEnabled(kind));
    }
}

}  // namespace
}  // namespace goc::output
