// The engine on a real network: synthetic drives of 120 fixes on the Monaco extract (made by the
// drive generator, with the driven way and direction of every fix) through the tool's session.
#include "hybridmap/match/MatchNetwork.h"
#include "hybridmap/match/MatchSession.h"
#include "hybridmap/match/TraceReader.h"

#include "hybridmap/match/QuietLogs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace hybridmap::match {
namespace {

/// A drive file and what it drives through.
struct Drive {
    const char* name;
    const char* file;
    const char* what;
};

const Drive kDrives[] = {
    {"Town", POS_TEST_SOURCE_DIR "/data/monaco_drive.csv", "12 m/s, fixes scattered by 5 m (generator seed 76)"},
    // Beside roads 30 to 40 m apart: with the on-road position factor widening the GNSS-only
    // covariance to 170 m the best candidate stayed on the parallel road (81 % agreement).
    {"Fast", POS_TEST_SOURCE_DIR "/data/monaco_drive_fast.csv", "20 m/s, fixes scattered by 8 m (generator seed 7601)"},
};
/// Fixes at the start of a drive that are not counted: the engine settles on its first link.
constexpr std::size_t kWarmUpFixes = 10;
constexpr double kRequiredAgreement = 0.9;

std::string extractPath()
{
    const char* path = std::getenv("POS_OSM_EXTRACT");
    return path != nullptr ? path : POS_MATCH_MONACO_EXTRACT;
}

/// The driven way and direction of every row of the drive file, in order.
std::vector<std::pair<std::int64_t, int>> drivenWays(const char* file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    std::vector<std::pair<std::int64_t, int>> ways;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream row(line);
        for (std::string field; std::getline(row, field, ';');) {
            fields.push_back(field);
        }
        ways.emplace_back(std::stoll(fields.at(6)), std::stoi(fields.at(7)));
    }
    return ways;
}

class MonacoDrive : public ::testing::TestWithParam<Drive> {};

TEST_P(MonacoDrive, TheBestCandidateFollowsTheDrivenWayAndDirection)
{
    if (!std::ifstream(extractPath())) {
        GTEST_SKIP() << "no extract at " << extractPath();
    }
    SCOPED_TRACE(GetParam().what);
    QuietLogs quiet;
    MatchNetwork network(extractPath());
    const Trace trace = readTraceFile(GetParam().file);
    const auto driven = drivenWays(GetParam().file);
    ASSERT_EQ(trace.fixes.size(), driven.size());
    ASSERT_GT(trace.fixes.size(), kWarmUpFixes);

    MatchSession session(network, POS_MATCH_SYSTEM_FILE);
    std::size_t agreeing = 0;
    std::size_t withCandidate = 0;
    for (std::size_t i = 0; i < trace.fixes.size(); ++i) {
        const EpochResult result = session.epoch(trace.fixes[i]);
        ASSERT_TRUE(result.published) << i;
        if (i < kWarmUpFixes) {
            continue;
        }
        withCandidate += result.hasCandidate ? 1 : 0;
        agreeing += result.hasCandidate && result.wayId == driven[i].first && result.direction == driven[i].second;
    }
    const std::size_t counted = trace.fixes.size() - kWarmUpFixes;
    EXPECT_EQ(withCandidate, counted);
    EXPECT_GE(static_cast<double>(agreeing), kRequiredAgreement * static_cast<double>(counted))
        << agreeing << " of " << counted << " fixes on the driven way and direction";
}

INSTANTIATE_TEST_SUITE_P(Drives, MonacoDrive, ::testing::ValuesIn(kDrives),
                         [](const ::testing::TestParamInfo<Drive>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hybridmap::match
