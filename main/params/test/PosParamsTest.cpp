/*
 * Checks how the parameter block is filled from storage, how the pose-graph values are clamped,
 * and what a new configuration does to block, flags and storage. A test puts values into the
 * storage or its file, builds a PosParams over it and then looks at the fields and the captured
 * log. The block reads its keys while it is constructed, so stored values have to be in place
 * before that. The configuration tests add the handler's other partners and reopen the storage to
 * see what a next start would load.
 */
#include "params/AdaptationTrigger.h"
#include "params/ParamKeys.h"
#include "params/PosParams.h"
#include "params/ZavConfigurationHandler.h"
#include "params/ZavParams.h"
#include "persistency/Persistency.h"
#include "persistency/testsupport/TempStorageFolder.h"

#include "ara/log/capture.h"
#include "ara/log/logging.h"
#include "xog/services/diag/testsupport/RecordingDiagnosis.h"
#include "xog/services/diagnosticdatadistribution/client/diagDataDistClientImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace params_test {

using ara::log::LogLevel;
using Args = std::vector<std::string>;

// Also the stem of the file name: the test with bad values writes this name plus ".json" in the
// temporary folder.
constexpr const char* kStorage = "POS_Key_Value_Port";

// Gives each test its own storage folder, a captured log and an open Persistency. Log records are
// compared by their streamed arguments rather than by finished text, so a changed message or
// argument order in the tested code shows up here.
class ParamsTest : public ::testing::Test {
protected:
    // Keeps the order of logging, which the tests on key order rely on.
    std::vector<Args> lines(const std::string& context) const
    {
        std::vector<Args> result;
        for (const auto& r : log.records()) {
            if (r.contextId == context) {
                result.push_back(r.arguments);
            }
        }
        return result;
    }
    // Looks in the default context, where clampParams logs. The whole argument list has to match,
    // text and value, but the record may stand anywhere among the others.
    bool loggedDefault(const Args& args) const
    {
        const auto all = lines(ara::log::kDefaultContextId);
        return std::find(all.begin(), all.end(), args) != all.end();
    }
    // Plays a restart: the old Persistency is destroyed and a new one opened on the same name, so
    // later reads cannot be answered from the old object's memory.
    void reopen()
    {
        persistency.reset();
        persistency.emplace(kStorage, logger);
    }

    // Members are built in this order and destroyed in reverse, so the folder and the log sink are
    // there before the storage opens and outlast it.
    persistency_testing::TempStorageFolder folder;
    ara::log::testing::CaptureSink log;
    ara::log::Logger& logger = ara::log::CreateLogger("DBAC", "Persistency access");
    // Optional, so that a test can close the storage, change what lies beneath it and open it
    // again within one fixture.
    std::optional<Persistency> persistency{std::in_place, kStorage, logger};
};

TEST_F(ParamsTest, AnEmptyStorageGivesTheDefaults)
{
    PosParams p(*persistency);
    const goc::lib::BaseLibParams& z = p.zavParams;
    EXPECT_EQ(z.maxNumOptimizableVerticesUserDefined, 50u);
    EXPECT_EQ(z.globalPoseTimeAlignment, 1);
    EXPECT_EQ(z.globalPoseSrcsCnt, 1);
    EXPECT_EQ(z.odometrySrcsCnt, 1);
    EXPECT_EQ(z.numOptimizerIterations, 1);
    EXPECT_EQ(z.optimizationAlgorithmName, "Gauss-Newton");
    EXPECT_EQ(z.sigmaBoundaryForOutliers, 4.0);
    EXPECT_EQ(p.gocVerbosity, 0);
    EXPECT_EQ(z.intervalLengthOptimVertices_us, 50000);
    // The block's own start value: the type default is false, as the test of a swapped-in
    // configuration shows.
    EXPECT_TRUE(z.extrapolateWithVelocity);
    EXPECT_TRUE(z.disableMarginalization);
    EXPECT_FALSE(z.useOdometryForNodes);
    EXPECT_EQ(p.mmNewPositionCalculationIntervalMS, 1000u);
    EXPECT_EQ(p.GNSSTimeOutValue_ms, 10000u);
    EXPECT_EQ(p.gocNewPositionCalculationIntervalMS, 1000u);
    // The names serve the failure message alone; values are matched with the list below by
    // position.
    const std::pair<const char*, bool> switches[] = {
        {"visualOdometryEnabled", p.visualOdometryEnabled.load()},
        {"useTimingController", p.useTimingController},
        {"initGocWithLastKnownPosition", p.initGocWithLastKnownPosition},
        {"useDiagnosticZavConfiguration", p.useDiagnosticZavConfiguration},
        {"recievedGNSSDataLogging", p.recievedGNSSDataLogging},
        {"ignoreGNSSTimestamps", p.ignoreGNSSTimestamps},
        {"alwaysSendAllValidPositions", p.alwaysSendAllValidPositions},
        {"odometryEnabled", p.odometryEnabled},
        {"laneMarkingsEnabled", p.laneMarkingsEnabled},
        {"laneMatchingEnabled", p.laneMatchingEnabled},
        {"lvm2Enabled", p.lvm2Enabled},
        {"zavEnabled", p.zavEnabled},
        {"useGNSSDR", p.useGNSSDR},
        {"fixFirstMapMatchCandidate", p.fixFirstMapMatchCandidate},
        {"zavDrAsPositionSourceForMM", p.zavDrAsPositionSourceForMM},
        {"sdkPositioningEnabled", p.sdkPositioningEnabled},
    };
    const std::vector<bool> expected{false, false, true, false, true, true, true, false,
                                     false, false, false, false, true, false, true, false};
    // Runs over the expected list, so a new switch needs an entry in both lists at the same
    // position; one added above alone would go unchecked.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(switches[i].second, expected[i]) << switches[i].first;
    }
    // 29 keys, each looked for once, in the order of the key table.
    const auto reads = lines("DBAC");
    // Stops the test on a wrong count, since the lines below index into the list.
    ASSERT_EQ(reads.size(), 29u);
    EXPECT_EQ(reads.front(), (Args{"No such entry for ", "visualOdometryEnabled"}));
    EXPECT_EQ(reads[10], (Args{"No such entry for ", "gocIntervalBetweenHiddenVerticesMS"}));
    EXPECT_EQ(reads.back(), (Args{"No such entry for ", "sdkPositioningEnabled"}));
}

// The key table names the kind each key is read with: a value of that kind is taken.
TEST_F(ParamsTest, EveryTuningKeyIsReadWithTheKindOfTheKeyTable)
{
    for (const param_keys::TuningKey& key : param_keys::kTuningKeys) {
        // Written beneath Persistency with an explicit type, so the test depends on the kind named
        // in the table and not on a kind chosen by the block's code.
        ara::per::KeyValueStorage storage(kStorage);
        switch (key.kind) {
        case ara::per::KvsType::kBoolean:
            storage.SetValue(key.name, ara::per::KvsType(true));
            break;
        case ara::per::KvsType::kString:
            storage.SetValue(key.name, ara::per::KvsType("Gauss-Newton"));
            break;
        case ara::per::KvsType::kDouble:
            storage.SetValue(key.name, ara::per::KvsType(4.0));
            break;
        case ara::per::KvsType::kUInt8:
            storage.SetValue(key.name, ara::per::KvsType(std::uint8_t{1}));
            break;
        case ara::per::KvsType::kUInt16:
            storage.SetValue(key.name, ara::per::KvsType(std::uint16_t{1}));
            break;
        case ara::per::KvsType::kUInt32:
            // 1000 lies within the limits of the calculation intervals, 10 to 60000, and of the
            // GNSS timeout, 100 to 3600000, so no value is held back.
            storage.SetValue(key.name, ara::per::KvsType(std::uint32_t{1000}));
            break;
        // Meant for the 64-bit keys. A key of a kind without its own case would also be stored as
        // uint64, so a new kind in the table needs a case here.
        default:
            storage.SetValue(key.name, ara::per::KvsType(std::uint64_t{50}));
            break;
        }
    }
    PosParams p(*persistency);
    const auto reads = lines("DBAC");
    ASSERT_EQ(reads.size(), std::size(param_keys::kTuningKeys));
    // Comparing by index checks the order as well: the block has to read its keys in the order of
    // the table. A failed read would log "No such entry for " in the first argument instead.
    for (std::size_t i = 0; i < reads.size(); ++i) {
        ASSERT_GE(reads[i].size(), 2u);
        EXPECT_EQ(reads[i][0], "Got entry ") << param_keys::kTuningKeys[i].name;
        EXPECT_EQ(reads[i][1], param_keys::kTuningKeys[i].name);
    }
}

// A value that cannot be taken costs its own setting only, with a warning naming the key.
TEST_F(ParamsTest, ABadValueInTheStorageFileKeepsEveryOtherSetting)
{
    // Closed before the file is replaced, so that the text below is loaded by a fresh object.
    persistency.reset();
    {
        std::ofstream file(folder.path() + "/" + kStorage + ".json");
        // Two good values surround two bad ones: -5 does not fit an unsigned type and "fast" is no
        // number. The good ones must still be taken, and the bad ones must leave 10000 and 1000,
        // the defaults.
        file << R"({"formatVersion": 1, "values": {
            "zavEnabled": {"type": "bool", "value": true},
            "GNSSTimeOutValue_ms": {"type": "uint32", "value": -5},
            "gocNewPositionCalculationIntervalMS": {"type": "uint32", "value": "fast"},
            "mmNewPositionCalculationIntervalMS": {"type": "uint32", "value": 3000}}})";
    }
    // Cleared before the storage is opened, so that warnings from loading the file count as well
    // as those from building the block.
    log.clear();
    persistency.emplace(kStorage, logger);
    PosParams p(*persistency);
    EXPECT_TRUE(p.zavEnabled);
    EXPECT_EQ(p.mmNewPositionCalculationIntervalMS, 3000u);
    EXPECT_EQ(p.GNSSTimeOutValue_ms, 10000u);
    EXPECT_EQ(p.gocNewPositionCalculationIntervalMS, 1000u);
    std::vector<std::string> warnings;
    for (const auto& r : log.records()) {
        if (r.level == LogLevel::kWarn) {
            warnings.push_back(r.text);
        }
    }
    // One warning for each bad value and none for the good ones or the absent keys. The texts are
    // searched, not compared whole, so what surrounds the quoted part is left open.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("\"GNSSTimeOutValue_ms\": value -5 outside the range of uint32"), std::string::npos)
        << warnings[0];
    EXPECT_NE(warnings[1].find("\"gocNewPositionCalculationIntervalMS\": value is not a number"), std::string::npos)
        << warnings[1];
}

TEST_F(ParamsTest, StoredValuesReplaceTheDefaultsAndTheDriverClampsThem)
{
    persistency->set<std::uint32_t>(param_keys::kGocIntervalBetweenHiddenVerticesMS, 80);
    // The block reads this key as uint16, so the uint32 entry is not taken and the default 1
    // stays, not 7.
    persistency->set<std::uint32_t>(param_keys::kGocNumOptimizerIterations, 7);  // stored too wide
    persistency->set<bool>(param_keys::kZavEnabled, true);
    persistency->set<std::uint32_t>(param_keys::kGNSSTimeOutValue_ms, 2500);
    PosParams p(*persistency);
    // Building the block converts 80 ms to 80000 us but applies no upper bound; the correction to
    // 50000 comes with printParams below.
    EXPECT_EQ(p.zavParams.intervalLengthOptimVertices_us, 80000);
    EXPECT_EQ(p.zavParams.numOptimizerIterations, 1);
    EXPECT_TRUE(p.zavEnabled);
    EXPECT_EQ(p.GNSSTimeOutValue_ms, 2500u);

    zav_params::printParams(p);
    EXPECT_TRUE(loggedDefault({"intervalLengthOptimVertices_us clamped to value ", "50000"}));
    EXPECT_EQ(p.zavParams.intervalLengthOptimVertices_us, 50000);
}

TEST_F(ParamsTest, IntervalsOutsideTheirRangesAreHeldWithinThemWithAWarning)
{
    // One stored value and its outcome. The member pointer lets a single loop check three
    // different fields, and range is the bound expected as the last log argument, or null where no
    // warning may appear.
    struct Case {
        const char* key;
        std::uint32_t PosParams::*member;
        std::uint32_t stored;
        std::uint32_t used;
        const char* range;
    };
    // Covers values below, above and exactly on a limit: 0 becomes 10 and 3600001 becomes 3600000,
    // while 10 and 60000 are kept without a warning.
    const Case cases[] = {
        {param_keys::kGocNewPositionCalculationIntervalMS, &PosParams::gocNewPositionCalculationIntervalMS, 0, 10,
         "10"},
        {param_keys::kGocNewPositionCalculationIntervalMS, &PosParams::gocNewPositionCalculationIntervalMS, 10, 10,
         nullptr},
        {param_keys::kGocNewPositionCalculationIntervalMS, &PosParams::gocNewPositionCalculationIntervalMS,
         4000000000u, 60000, "60000"},
        {param_keys::kMmNewPositionCalculationIntervalMS, &PosParams::mmNewPositionCalculationIntervalMS, 0, 10, "10"},
        {param_keys::kMmNewPositionCalculationIntervalMS, &PosParams::mmNewPositionCalculationIntervalMS, 60000,
         60000, nullptr},
        {param_keys::kGNSSTimeOutValue_ms, &PosParams::GNSSTimeOutValue_ms, 5, 100, "100"},
        {param_keys::kGNSSTimeOutValue_ms, &PosParams::GNSSTimeOutValue_ms, 3600001, 3600000, "3600000"},
    };
    for (const Case& c : cases) {
        log.clear();
        persistency->set<std::uint32_t>(c.key, c.stored);
        PosParams p(*persistency);
        EXPECT_EQ(p.*c.member, c.used) << c.key << " " << c.stored;
        std::vector<Args> logged;
        for (const auto& r : log.records()) {
            if (r.level == LogLevel::kWarn) {
                logged.push_back(r.arguments);
            }
        }
        if (c.range == nullptr) {
            EXPECT_TRUE(logged.empty()) << c.key << " " << c.stored;
        } else {
            ASSERT_EQ(logged.size(), 1U) << c.key << " " << c.stored;
            EXPECT_EQ(logged[0].front(), c.key);
            EXPECT_EQ(logged[0].back(), c.range);
            // The warning must also carry the rejected value, at whatever position.
            EXPECT_NE(std::find(logged[0].begin(), logged[0].end(), std::to_string(c.stored)), logged[0].end());
        }
        // Without this the last value of one key would spoil the cases of the next: the stored
        // 4000000000 would warn again and make two warnings where one is expected.
        persistency->remove(c.key);
    }
}

TEST_F(ParamsTest, TheClamp)
{
    // Each case changes one field of a default set, so the single expected record can come from
    // that field alone. The lambdas capture nothing, which lets them convert to plain function
    // pointers.
    struct Case {
        const char* name;
        void (*change)(goc::lib::BaseLibParams&);
        bool (*check)(const goc::lib::BaseLibParams&);
        Args line;
    };
    const Case cases[] = {
        {"sources 9", [](auto& p) { p.globalPoseSrcsCnt = 9; }, [](const auto& p) { return p.globalPoseSrcsCnt == 8; },
         {"globalPoseSrcsCnt clamped to value ", "8"}},
        {"sources 0", [](auto& p) { p.globalPoseSrcsCnt = 0; }, [](const auto& p) { return p.globalPoseSrcsCnt == 1; },
         {"globalPoseSrcsCnt clamped to value ", "1"}},
        {"odometry sources 0", [](auto& p) { p.odometrySrcsCnt = 0; },
         [](const auto& p) { return p.odometrySrcsCnt == 1; }, {"odometrySrcsCnt clamped to value ", "1"}},
        {"iterations 201", [](auto& p) { p.numOptimizerIterations = 201; },
         [](const auto& p) { return p.numOptimizerIterations == 200; }, {"numOptimizerIterations clamped to value ", "200"}},
        {"alignment 3", [](auto& p) { p.globalPoseTimeAlignment = 3; },
         [](const auto& p) { return p.globalPoseTimeAlignment == 2; }, {"globalPoseTimeAlignment clamped to value ", "2"}},
        {"algorithm in lower case", [](auto& p) { p.optimizationAlgorithmName = "gauss-newton"; },
         [](const auto& p) { return p.optimizationAlgorithmName == "Gauss-Newton"; },
         {"optimizationAlgorithmName changed to Gauss-Newton"}},
        {"vertices", [](auto& p) { p.maxNumOptimizableVerticesUserDefined = 1000001; },
         [](const auto& p) { return p.maxNumOptimizableVerticesUserDefined == 1000000; },
         {"maxNumOptimizableVerticesUserDefined clamped to value ", "1000000"}},
        {"sigma", [](auto& p) { p.sigmaBoundaryForOutliers = -1.0; },
         [](const auto& p) { return p.sigmaBoundaryForOutliers == 0.0; }, {"sigmaBoundaryForOutliers clamped to value ", "0"}},
        {"sigma not a number", [](auto& p) { p.sigmaBoundaryForOutliers = std::nan(""); },
         [](const auto& p) { return p.sigmaBoundaryForOutliers == 4.0; }, {"sigmaBoundaryForOutliers clamped to value ", "4"}},
        {"interval below 0", [](auto& p) { p.intervalLengthOptimVertices_us = -5; },
         [](const auto& p) { return p.intervalLengthOptimVertices_us == 0; },
         {"intervalLengthOptimVertices_us clamped to value ", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        goc::lib::BaseLibParams p;
        c.change(p);
        log.clear();
        zav_params::clampParams(p);
        EXPECT_TRUE(c.check(p));
        const auto logged = log.records();
        // Exactly one record also covers NaN: it is replaced by 4.0, which lies within 0 to 10, so
        // the range clamp that follows adds no second line.
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].level, LogLevel::kError);
        EXPECT_EQ(logged[0].arguments, c.line);
    }
    // The counterpart: an untouched default set is within all bounds and must give no log line.
    // The cases above rest on this too.
    goc::lib::BaseLibParams valid;
    log.clear();
    zav_params::clampParams(valid);
    EXPECT_TRUE(log.records().empty());
}

// Adds what the handler needs beside the block: the flags, an adaptation client as the source of
// the sensor setup and a diagnosis that records its calls.
class ConfigurationTest : public ParamsTest {
protected:
    // A configuration within the bounds, so clamping changes nothing, and with several values
    // unlike the start values, so the first call swaps the set. Tests alter single fields of the
    // returned copy.
    diagDataDistClient::ZavConfiguration configuration()
    {
        diagDataDistClient::ZavConfiguration c;
        c.useMarginalization = 1;
        c.globalPoseTimeAlignment = 0;
        c.numAbsolutePoseSources = 2;
        c.odometrySources = 1;
        c.numOptimizerIterations = 5;
        c.optimizationAlgorithm = 1;
        c.cameraOdometryInput = 1;
        // 3.5 is exact in float and double, so the later comparison with 3.5 needs no tolerance.
        c.sigmaBoundaryForOutliers = 3.5f;
        c.verbosity = 2;
        c.intervalLengthOptimizableVertices = 40000;
        c.maxNumOptimizableVertices = 80;
        return c;
    }
    // The flags live in the fixture and the handler only raises them; a test that calls this twice
    // has to lower them in between.
    void handle(PosParams& p, const diagDataDistClient::ZavConfiguration& c)
    {
        zav_params::onZavConfiguration(p, sync, c, adaptation, diagnosis);
    }

    ZavParamsSync sync;
    diagDataDistClient::diagDataDistClientImpl adaptation;
    diagnosisService::testing::RecordingDiagnosis diagnosis;
};

TEST_F(ConfigurationTest, ANewSetIsSwappedInAndWrittenBackForTheNextStart)
{
    PosParams p(*persistency);
    handle(p, configuration());
    EXPECT_TRUE(sync.recreate.load());
    // Raised because the verbosity goes from the start value 0 to 2, apart from the rebuild.
    EXPECT_TRUE(sync.verbosity.load());
    EXPECT_EQ(p.zavParams.numOptimizerIterations, 5);
    EXPECT_EQ(p.zavParams.optimizationAlgorithmName, "Levenberg-Marquardt");
    EXPECT_FALSE(p.zavParams.disableMarginalization);
    EXPECT_FALSE(p.zavParams.extrapolateWithVelocity);  // the type default replaces the start value
    EXPECT_TRUE(p.visualOdometryEnabled.load());
    // The setup is asked from the adaptation client; the configuration handed to the handler plays
    // no part in these numbers.
    EXPECT_EQ(diagnosis.calls(), (std::vector<std::string>{"setSensorSetup 1 1 0 0 0 0 0 1 1 1 0"}));

    // From here the values come from what was written back: the alignment 0 was stored as 1, and
    // the interval 40000 as 40 ms, which the new block turns into 40000 again.
    reopen();
    PosParams next(*persistency);
    EXPECT_EQ(next.zavParams.numOptimizerIterations, 5);
    EXPECT_EQ(next.zavParams.globalPoseTimeAlignment, 1);
    EXPECT_EQ(next.zavParams.globalPoseSrcsCnt, 2);
    EXPECT_EQ(next.zavParams.optimizationAlgorithmName, "Levenberg-Marquardt");
    EXPECT_EQ(next.zavParams.sigmaBoundaryForOutliers, 3.5);
    EXPECT_EQ(next.zavParams.maxNumOptimizableVerticesUserDefined, 80u);
    EXPECT_EQ(next.zavParams.intervalLengthOptimVertices_us, 40000);
    EXPECT_FALSE(next.zavParams.disableMarginalization);
    EXPECT_EQ(next.gocVerbosity, 2);
    EXPECT_TRUE(next.visualOdometryEnabled.load());
}

TEST_F(ConfigurationTest, OnlyTheVerbosityChangedRaisesItsFlagAloneAndStillWritesBack)
{
    PosParams p(*persistency);
    auto c = configuration();
    handle(p, c);
    // The first call raised both flags, so they are lowered to show what the second call does by
    // itself.
    sync.recreate = false;
    sync.verbosity = false;
    c.verbosity = 4;
    // Refused writes make the write-back visible: each attempt logs its key. Set after the first
    // call, so that one could still store.
    persistency->setStoringAllowed(false);
    log.clear();
    handle(p, c);
    EXPECT_FALSE(sync.recreate.load());
    EXPECT_TRUE(sync.verbosity.load());
    EXPECT_EQ(p.gocVerbosity, 4);
    // In the order of the calls in storeZavParams; moving a write there means moving its key here.
    const char* keys[] = {"gocDisableMarginalization", "gocGlobalPoseTimeAlignment", "gocGlobalPoseSrcsCnt",
                          "gocOdometrySrcsCnt", "gocNumOptimizerIterations", "gocOptimizationAlgorithm",
                          "visualOdometryEnabled", "gocSigmaBoundaryForOutliers", "gocNumberOfOptimizableVertices",
                          "gocVerbosity", "gocIntervalBetweenHiddenVerticesMS"};
    std::vector<Args> expected;
    for (const char* key : keys) {
        expected.push_back({"Modifications not allowed. Tried to set value for key ", key});
    }
    // Full equality shows that a refused write does not end the series and that nothing else is
    // logged in this context.
    EXPECT_EQ(lines("DBAC"), expected);
}

TEST_F(ConfigurationTest, ClampedValuesAndTheOdometryOnlyGraph)
{
    PosParams p(*persistency);
    auto c = configuration();
    // Three values that need correction: the interval 60000 goes to 50000, no absolute source
    // becomes 1, and the alignment 2 is shifted to 3 and then lowered to 2.
    c.intervalLengthOptimizableVertices = 60000;
    c.numAbsolutePoseSources = 0;
    c.odometrySources = 2;
    c.globalPoseTimeAlignment = 2;
    handle(p, c);
    EXPECT_EQ(p.zavParams.intervalLengthOptimVertices_us, 50000);
    EXPECT_EQ(p.zavParams.globalPoseSrcsCnt, 1);
    // True although the held source count is 1, because the choice is made on the configured
    // counts, 0 absolute and 2 odometry, before the clamp.
    EXPECT_TRUE(p.zavParams.useOdometryForNodes);
    EXPECT_EQ(p.zavParams.globalPoseTimeAlignment, 2);
    EXPECT_TRUE(loggedDefault({"globalPoseSrcsCnt clamped to value ", "1"}));
    EXPECT_TRUE(loggedDefault({"globalPoseTimeAlignment clamped to value ", "2"}));
    // Storage receives the corrected values: 50000 us is written as 50 ms, not the 60 that was
    // asked for.
    EXPECT_EQ(persistency->get<std::uint32_t>(param_keys::kGocIntervalBetweenHiddenVerticesMS), 50u);
    EXPECT_EQ(persistency->get<std::uint8_t>(param_keys::kGocGlobalPoseSrcsCnt), 1);
}

TEST_F(ConfigurationTest, ABoundaryThatIsNotANumberTakesTheDefaultAndRebuildsTheGraphOnce)
{
    PosParams p(*persistency);
    auto c = configuration();
    c.sigmaBoundaryForOutliers = std::nanf("");
    handle(p, c);
    // Raised by the other values, such as 5 iterations against 1; the replaced boundary of 4.0
    // equals the start value.
    EXPECT_TRUE(sync.recreate.load());
    EXPECT_EQ(p.zavParams.sigmaBoundaryForOutliers, 4.0);
    // Lowered so that the same configuration can show that it asks for no second rebuild, as 4.0
    // now compares equal to the held 4.0.
    sync.recreate = false;
    handle(p, c);
    EXPECT_FALSE(sync.recreate.load());
    EXPECT_EQ(persistency->get<double>(param_keys::kGocSigmaBoundaryForOutliers), 4.0);
}

TEST_F(ConfigurationTest, TheAdaptationTriggerWaitsForTheReadAndRaisesNothing)
{
    zav_params::readAdaptationValues(adaptation);  // no service yet: nothing is read
    EXPECT_EQ(adaptation.getAntennaOffset().z, 0.0);
    // Records below or beside Error are allowed; the waiting itself may be logged.
    for (const auto& r : log.records()) {
        EXPECT_NE(r.level, LogLevel::kError) << r.text;
    }
}

}  // namespace params_test
