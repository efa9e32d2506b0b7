/*
 * Checks a configuration object for the values it starts with, for the rule that forces GPS-only
 * calculation, and for the validation of the files each positioning mode needs. The validation
 * tests share a fixture with a scratch directory, a configuration pointing into it and an error
 * that passes its reports to a recording callback. They create or leave out files, call validate,
 * and compare its result, the final state of the error and the recorded reports. All three are
 * needed, because a report can be raised although validation succeeds.
 */
#include "veskcore/positioning/PositioningConfig.h"

#include <gtest/gtest.h>

#include "ToolTestSupport.h"
#include "veskcore/positioning/StringUtil.h"

namespace veskcore {
namespace {

using test::RecordingCallback;
using test::ScratchDirectory;

TEST(PositioningConfigTest, Defaults)
{
    const PositioningConfig config;
    EXPECT_EQ(config.getName(), L"VeskPositioningConfig");
    EXPECT_EQ(config.getConfigFile(), L"vp.ini");
    EXPECT_EQ(config.getDILSourceFile(), L"");
    EXPECT_EQ(config.getTimerIntervalMillis(), 1000u);
    EXPECT_EQ(config.getSensorTimeoutMillis(), 0);
    EXPECT_EQ(config.getRuntimeInfoSaveIntervalMillis(), 10000);
    EXPECT_EQ(config.getRecordDILFileMaxSize(), 0x03000000u);
    EXPECT_EQ(config.getPositioningToolMode(), 1u);
    EXPECT_TRUE(config.isRecordDILFileEnabled());
    EXPECT_FALSE(config.isRecordRawFileEnabled());
    EXPECT_FALSE(config.isSaveRuntimeFileEnabled());
    EXPECT_FALSE(config.isLoadRuntimeFileEnabled());
    EXPECT_TRUE(config.isExtraFlag());
    EXPECT_FALSE(config.isDoLoop());
    ASSERT_EQ(config.getThreadFlags().size(), 3u);
    EXPECT_EQ(config.getThreadFlags()[2].value, 10);
    const auto& rule = config.getForceGPSOnlyCalcSettings();
    // Must hold before the loop runs, as the table below has exactly four rows and a longer list
    // would index past it.
    ASSERT_EQ(rule.size(), 4u);
    // Each row gives fix type, HDOP limit and distance limit, in the order of the entries.
    const Uint32 expected[4][3] = {{2, 10000, 80000}, {3, 10000, 40000}, {2, 3000, 50000}, {3, 3000, 25000}};
    for (std::size_t i = 0; i < rule.size(); ++i) {
        EXPECT_EQ(rule[i].FixType, expected[i][0]);
        EXPECT_EQ(rule[i].HDOP, expected[i][1]);
        EXPECT_EQ(rule[i].Distance, expected[i][2]);
    }
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(config.isThreadOSPriority(i));
        EXPECT_EQ(config.getThreadPriority(i), 10u);
        EXPECT_EQ(config.getThreadSettings(i).ThreadName, L"");
    }
    EXPECT_EQ(PositioningConfig::getThreadName(0), L"CalculationThread");
    EXPECT_EQ(PositioningConfig::getThreadName(2), L"SensorManagerThread");
    // Names exist for indexes 0 to 2; the neighbours on both sides, 3 and -1, yield an empty
    // string.
    EXPECT_EQ(PositioningConfig::getThreadName(3), L"");
    EXPECT_EQ(PositioningConfig::getThreadName(-1), L"");
}

TEST(PositioningConfigTest, ForcedGPSOnlyRule)
{
    PositioningConfig config;
    struct Case {
        ForceGPSOnlyCalcSetting sample;
        bool expected;
    };
    // One matching entry is enough: equal fix type, HDOP below its limit and distance above its
    // limit. For {3, 2999, 25001} the entry {3, 10000, 40000} fails on distance, but {3, 3000,
    // 25000} matches since 2999 < 3000 and 25001 > 25000.
    const Case cases[] = {
        {{3, 2999, 25001}, true},   // last entry, just inside
        {{3, 2999, 25000}, false},  // distance must be above
        {{3, 3000, 25001}, false},  // HDOP must be below
        {{1, 0, 1000000}, false},   // no entry of that fix type
        {{2, 9999, 80001}, true},   // first entry
    };
    for (const Case& c : cases) {
        EXPECT_EQ(config.isForceGPSOnlyCalc(c.sample), c.expected)
            << c.sample.FixType << " " << c.sample.HDOP << " " << c.sample.Distance;
    }
    // Overwrites the last default, {3, 3000, 25000}, so fix type 3 is left with {3, 10000, 40000}
    // alone.
    config.setForceGPSOnlyCalcSetting(3, ForceGPSOnlyCalcSetting{1, 100, 10});
    config.setForceGPSOnlyCalcSetting(4, ForceGPSOnlyCalcSetting{3, 0xFFFF, 0});  // out of range: ignored
    EXPECT_TRUE(config.isForceGPSOnlyCalc({1, 99, 11}));
    // Matched before the change. It also shows that index 4 was dropped, because {3, 0xFFFF, 0}
    // would have accepted this sample.
    EXPECT_FALSE(config.isForceGPSOnlyCalc({3, 2999, 25001}));
}

class ValidateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        config.setConfigFile(StringUtil::toWide(scratch.file("vp.ini")));
    }

    ScratchDirectory scratch;
    PositioningConfig config;
    RecordingCallback seen;
    // Declared after seen, whose address it takes: members are built in this order and destroyed
    // in reverse, so the callback outlives the error.
    Error error{&seen};
};

TEST_F(ValidateTest, LiveModeWithoutEngineFilePassesAndEndsClear)
{
    EXPECT_TRUE(config.validate(&error));
    // The engine file does not exist yet. In live mode that is reported once but does not fail
    // validation, and the error is clear again at the end.
    ASSERT_EQ(seen.reports.size(), 1u);
    EXPECT_EQ(seen.reports[0].category, 7);
    EXPECT_EQ(seen.reports[0].code, 2);
    EXPECT_EQ(seen.reports[0].parameters, (WStringList{config.getConfigFile(), L"reading configuration"}));
    EXPECT_TRUE(error.isOk());

    scratch.write("vp.ini", "[VP System]\n");
    // The callback keeps collecting over several calls, so old reports must go before a check for
    // none.
    seen.reports.clear();
    EXPECT_TRUE(config.validate(&error));
    EXPECT_TRUE(seen.reports.empty());
}

TEST_F(ValidateTest, PlaybackSourcesAndModes)
{
    config.setPositioningToolMode(kModePlaybackDIL);
    // Only the name is set; the file is not there until the write further down.
    config.setDILSourceFile(StringUtil::toWide(scratch.file("drive.dil")));
    EXPECT_FALSE(config.validate(&error));
    ASSERT_FALSE(error.isOk());
    EXPECT_EQ(error.getCode(), 2);
    EXPECT_EQ(seen.reports.back().parameters, (WStringList{config.getDILSourceFile(), L"DIL playback"}));

    // With the source present DIL playback does not look at the engine file.
    scratch.write("drive.dil", "x");
    seen.reports.clear();
    EXPECT_TRUE(config.validate(&error));
    EXPECT_TRUE(seen.reports.empty());
    EXPECT_TRUE(error.isOk());

    config.setPositioningToolMode(kModePlaybackNMEA);
    EXPECT_TRUE(config.validate(&error));
    // The source passes, but vp.ini was never created in this test, and unlike DIL playback this
    // mode reports that. The list was still empty from the step before, so one report is the whole
    // outcome.
    ASSERT_EQ(seen.reports.size(), 1u);
    EXPECT_EQ(seen.reports[0].parameters[1], L"reading configuration");

    // A source that is no regular file is none.
    for (const wchar_t* path : {L"/tmp", L"/dev/zero"}) {
        config.setDILSourceFile(path);
        EXPECT_FALSE(config.validate(&error)) << path;
        EXPECT_EQ(error.getCode(), 2);
        EXPECT_EQ(seen.reports.back().parameters, (WStringList{path, L"NMEA playback"}));
    }

    config.setPositioningToolMode(kModePlaybackRaw);
    EXPECT_FALSE(config.validate(&error));
    // The DIL source is still /dev/zero at this point, but the report carries an empty path, so
    // raw playback does not take its source from that setting.
    EXPECT_EQ(seen.reports.back().parameters, (WStringList{L"", L"Raw playback"}));

    config.setPositioningToolMode(5);
    EXPECT_FALSE(config.validate(&error));
    EXPECT_EQ(error.getCode(), 2);
    // The code is 2 here as well, so only the parameters tell an unknown mode from a missing
    // source.
    EXPECT_EQ(seen.reports.back().parameters, (WStringList{L"Unsupported positioning mode"}));
}

}  // namespace
}  // namespace veskcore
