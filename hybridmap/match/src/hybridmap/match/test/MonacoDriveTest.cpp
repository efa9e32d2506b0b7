// The engine on a real network: a synthetic drive of 120 fixes on the Monaco extract (made by the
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

constexpr const char* kDrive = POS_TEST_SOURCE_DIR "/data/monaco_drive.csv";
/// Fixes at the start of a drive that are not counted: the engine settles on its first link.
constexpr std::size_t kWarmUpFixes = 10;
constexpr double kRequiredAgreement = 0.9;

std::string extractPath()
{
    const char* path = std::getenv("POS_OSM_EXTRACT");
    return path != nullptr ? path : POS_MATCH_MONACO_EXTRACT;
}

/// The driven way and direction of every row of the drive file, in order.
std::vector<std::pair<std::int64_t, int>> drivenWays()
{
    std::ifstream in(kDrive);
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

TEST(MonacoDrive, TheBestCandidateFollowsTheDrivenWayAndDirection)
{
    if (!std::ifstream(extractPath())) {
        GTEST_SKIP() << "no extract at " << extractPath();
    }
    QuietLogs quiet;
    MatchNetwork network(extractPath());
    const Trace trace = readTraceFile(kDrive);
    const auto driven = drivenWays();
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

}  // namespace
}  // namespace hybridmap::match
