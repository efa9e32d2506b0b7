// pos-match EXTRACT TRACE... [--system FILE]: the engine over an OSM extract, one epoch per fix of
// each trace; one row per fix on standard output, progress and a summary on standard error.
#include "hybridmap/match/DerivedMotion.h"
#include "hybridmap/match/EpochFeed.h"
#include "hybridmap/match/FixScreen.h"
#include "hybridmap/match/MatchNetwork.h"
#include "hybridmap/match/MatchOutput.h"
#include "hybridmap/match/MatchSession.h"
#include "hybridmap/match/RoadDirections.h"
#include "hybridmap/match/RoadPath.h"
#include "hybridmap/match/TraceReader.h"
#include "statistics/Percentile.h"

#include "hybridmap/match/QuietLogs.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <malloc.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace hybridmap::match;

constexpr const char* kUsage = "usage: pos-match EXTRACT TRACE... [--system FILE]";
constexpr const char* kDerivedNote =
    "match: %s has no %s for some fixes: derived from the positions and times of the fixes around them\n";
constexpr const char* kNoFix = "match: %s: no fix to match\n";
/// Skipped rows listed one by one before the rest are only counted.
constexpr std::size_t kListedSkips = 20;
/// The malloc arenas of the process: the engine's threads would each take one of their own, each
/// holding memory that the others cannot use, for allocations that take turns anyway.
constexpr int kMallocArenas = 1;

/// The rows go to the standard output the tool was started with; what the engine's diagnostics
/// print on standard output goes nowhere.
class RowOutput {
public:
    RowOutput() : m_file(fdopen(dup(STDOUT_FILENO), "w"))
    {
        const int devNull = open("/dev/null", O_WRONLY);
        if (m_file == nullptr || devNull < 0 || dup2(devNull, STDOUT_FILENO) < 0) {
            throw std::runtime_error("standard output cannot be set up");
        }
        close(devNull);
    }
    ~RowOutput() { std::fclose(m_file); }
    RowOutput(const RowOutput&) = delete;
    RowOutput& operator=(const RowOutput&) = delete;

    std::ostream& rows() { return m_rows; }
    void flush()
    {
        const std::string text = m_rows.str();
        std::fwrite(text.data(), 1, text.size(), m_file);
        std::fflush(m_file);
        m_rows.str(std::string());
    }

private:
    std::FILE* m_file;
    std::ostringstream m_rows;
};

struct Totals {
    std::size_t drives = 0;
    std::size_t fixes = 0;
    std::size_t withCandidate = 0;
    std::size_t unpublished = 0;
    std::size_t skipped = 0;
    std::size_t outOfOrder = 0;
    std::size_t refusedTraces = 0;
    std::size_t between = 0;
    std::vector<double> cpuUs;
};

void runDrive(MatchNetwork& network, const std::string& systemFile, const RoadPath& path,
              const std::string& traceName, const std::vector<TraceFix>& fixes, const DriveRange& drive,
              RowOutput& output, Totals& totals)
{
    MatchSession session(network, systemFile);
    std::size_t matched = 0;
    // The CPU time of the epochs between fixes counts to the fix after them.
    double betweenCpuUs = 0;
    for (const TraceFix& epoch : feedEpochs(fixes, drive, &path)) {
        EpochResult result = session.epoch(epoch);
        totals.unpublished += result.published ? 0 : 1;
        if (epoch.between) {
            betweenCpuUs += result.cpuUs;
            ++totals.between;
            continue;
        }
        result.cpuUs += betweenCpuUs;
        betweenCpuUs = 0;
        writeRow(output.rows(), epoch, result);
        totals.cpuUs.push_back(result.cpuUs);
        matched += hasRoad(result) ? 1 : 0;
    }
    output.flush();
    ++totals.drives;
    totals.fixes += drive.end - drive.begin;
    totals.withCandidate += matched;
    std::fprintf(stderr, "match: %s drive %lld: %zu fixes, %zu with a candidate\n", traceName.c_str(),
                 static_cast<long long>(fixes[drive.begin].drive), drive.end - drive.begin, matched);
}

/// One line for the lines of the trace that are no fix by design, with their counts and reasons.
void reportIgnored(const std::string& path, const Trace& trace)
{
    if (trace.ignored.empty()) {
        return;
    }
    std::size_t total = 0;
    std::string reasons;
    for (const auto& [reason, count] : trace.ignored) {
        total += count;
        reasons += (reasons.empty() ? "" : ", ") + std::to_string(count) + " " + reason;
    }
    std::fprintf(stderr, "match: %s: %zu lines ignored: %s\n", path.c_str(), total, reasons.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    std::string systemFile = POS_MATCH_SYSTEM_FILE;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--system" && i + 1 < argc) {
            systemFile = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "%s\n", kUsage);
            return 2;
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() < 2) {
        std::fprintf(stderr, "%s\n", kUsage);
        return 2;
    }
    mallopt(M_ARENA_MAX, kMallocArenas);
    QuietLogs quiet;
    try {
        const auto loadStart = std::chrono::steady_clock::now();
        MatchNetwork network(paths[0]);
        // What the reading of the extract freed goes back to the system instead of waiting in the
        // heap for allocations that a store of known size never makes.
        malloc_trim(0);
        const double loadMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loadStart).count();
        std::fprintf(stderr, "match: %s: %zu links (%zu stored) in %.0f ms\n", paths[0].c_str(),
                     network.network().links.size(), network.storedLinks(), loadMs);
        std::fprintf(stderr, "match: %s: %zu ways cut, %zu node references missing\n", paths[0].c_str(),
                     network.network().cutWays, network.network().missingNodeRefs);
        const RoadDirections roads(network.network());
        const RoadPath path(roads);
        RowOutput output;
        output.rows() << kOutputHeader << '\n';
        output.flush();
        Totals totals;
        for (std::size_t p = 1; p < paths.size(); ++p) {
            Trace trace;
            try {
                trace = readTraceFile(paths[p]);
            } catch (const TraceError& error) {
                std::fprintf(stderr, "match: %s\n", error.what());
                ++totals.refusedTraces;
                continue;
            }
            screenFixes(trace, network, paths[p]);
            deriveMotion(trace, &roads, &path);
            for (std::size_t s = 0; s < trace.skipped.size() && s < kListedSkips; ++s) {
                std::fprintf(stderr, "match: skipped %s\n", trace.skipped[s].c_str());
            }
            if (trace.skipped.size() > kListedSkips) {
                std::fprintf(stderr, "match: %s: %zu more rows skipped\n", paths[p].c_str(),
                             trace.skipped.size() - kListedSkips);
            }
            totals.skipped += trace.skipped.size();
            totals.outOfOrder += trace.outOfOrder;
            reportIgnored(paths[p], trace);
            if (trace.fixes.empty()) {
                std::fprintf(stderr, kNoFix, paths[p].c_str());
                ++totals.refusedTraces;
                continue;
            }
            if (trace.speedDerived || trace.headingDerived) {
                std::fprintf(stderr, kDerivedNote, paths[p].c_str(),
                             trace.speedDerived && trace.headingDerived ? "speed and heading"
                             : trace.speedDerived                      ? "speed"
                                                                       : "heading");
            }
            for (const DriveRange& drive : drivesOf(trace.fixes)) {
                runDrive(network, systemFile, path, paths[p], trace.fixes, drive, output, totals);
            }
        }
        std::fprintf(stderr,
                     "match: summary: %zu drives, %zu fixes, %zu with a candidate, %zu rows skipped (%zu out of "
                     "time order), %zu traces refused, %zu epochs between fixes, %zu epochs without a result; CPU per "
                     "fix median %.0f us, p99 "
                     "%.0f us; peak RSS %.1f MB; extract loaded in %.0f ms\n",
                     totals.drives, totals.fixes, totals.withCandidate, totals.skipped, totals.outOfOrder,
                     totals.refusedTraces, totals.between, totals.unpublished, pos::statistics::median(totals.cpuUs),
                     pos::statistics::percentile(totals.cpuUs, 0.99),
                     peakRssKb() / 1024.0, loadMs);
        return totals.refusedTraces == 0 ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "match: %s\n", error.what());
        return 1;
    }
}
