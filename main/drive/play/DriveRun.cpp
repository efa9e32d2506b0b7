/*
 * Parses the arguments of a run and carries out one drive, from reading the recording to the
 * picture and the summary. runDrive sets up the listener and then the player, waits until the
 * application is there, plays, lets late notifications arrive, and ends the offers and the
 * listener before it collects the tracks. The listener's lines and the summary go to the same
 * stream under one mutex. The listener learns the time base's start from the player before the
 * first notification goes out.
 */
#include "drive/play/DriveRun.h"

#include "drive/play/PositioningListener.h"
#include "drive/track/RecordingTracks.h"
#include "drive/truth/DriveTruth.h"

#include "ara/time/detail/time_rate.h"
#include "ara/time/slave_time_base.h"
#include "vo/com/runtime/idle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <memory>
#include <mutex>
#include <thread>

namespace pos::drive {

namespace {

constexpr const char* kSummary = "summary: ";
/// Before the count of the recording's GNSS positions records that do not decode; no line for none.
constexpr const char* kUndecodableGnss = "GNSS positions records of the recording that could not be decoded: ";
constexpr std::chrono::milliseconds kStartPoll{20};
constexpr std::chrono::milliseconds kDrainLimit{10000};

// Accepts "10", "10x" and "10X". "10xy" fails because text follows the x, and "x" alone fails
// because strtod read no number and left `end` at the beginning.
double speedOf(const std::string& text)
{
    char* end = nullptr;
    const double speed = std::strtod(text.c_str(), &end);
    const bool times = end && (*end == 'x' || *end == 'X') && end[1] == '\0';
    if (end == text.c_str() || !(*end == '\0' || times) || !ara::time::detail::isReplayRate(speed)) {
        throw UsageError("--speed takes a factor from 0.01 to 1000, not \"" + text + "\"");
    }
    return speed;
}

/// Waits for `ready` on the steady clock, looking every 20 ms; false after `limit` or at `stop`.
template <typename Ready>
bool waitFor(Ready ready, std::chrono::milliseconds limit, const std::atomic<bool>& stop)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition is asked before stop and limit, so something already there counts as ready
    // even with a limit of zero.
    while (!ready()) {
        if (stop.load() || std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(kStartPoll);
    }
    return true;
}

void printSummary(std::ostream& out, const DrivePlayer& player, const PositioningListener& listener,
                  std::size_t undecodableGnss, const std::string& svg)
{
    out << kSummary << "sent";
    // The first entry follows a blank and later ones a comma, as in "sent GNSS 12, Odometry 40". A
    // service through which nothing was sent has no entry.
    const char* separator = " ";
    for (const auto& [service, count] : player.sent()) {
        out << separator << serviceName(service) << ' ' << count;
        separator = ", ";
    }
    out << '\n';
    if (undecodableGnss > 0) {
        out << kSummary << kUndecodableGnss << undecodableGnss << '\n';
    }
    const ReceivedCounts counts = listener.counts();
    out << kSummary << "received";
    for (const auto& [type, count] : counts.positionsByType) {
        out << " type " << type << ": " << count << ',';
    }
    out << " without type: " << counts.withoutType << ", map info: " << counts.mapInfo
        << ", undecodable: " << counts.undecodable << '\n';
    out << kSummary << "notifications positions " << counts.positionsNotifications << ", map info "
        << counts.mapInfoNotifications << '\n';
    if (const auto first = listener.firstPositions()) {
        // Printed as seconds with nine decimals: 5000000042 ns become 5.000000042. The fill
        // character stays set on a stream, hence its return to a blank; the width lapses by
        // itself.
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(first->time_since_epoch()).count();
        out << kSummary << "first positions notification at " << ns / 1000000000 << '.' << std::setw(9)
            << std::setfill('0') << ns % 1000000000 << std::setfill(' ') << '\n';
    }
    out << kSummary << "track " << svg << '\n';
}

/// The truth of the run: the named file, else the one beside the recording when it exists.
std::vector<TruthState> truthOf(const DriveRunOptions& options)
{
    const std::string path = options.truth.empty() ? truthPathOf(options.recording) : options.truth;
    // Only the default path may be absent without a word, giving an empty truth. A file named by
    // the user goes straight to reading, so trouble with it is not mistaken for a drive without
    // truth.
    if (options.truth.empty() && !std::ifstream(path)) {
        return {};
    }
    const std::vector<std::uint8_t> bytes = readFileBytes(path, kTruthFileLimit);
    return readTruth(std::string(bytes.begin(), bytes.end()));
}

}  // namespace

DriveRunOptions parseRunArguments(const std::vector<std::string>& arguments, DriveRunOptions options)
{
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--no-map") {
            options.play.map = false;
            continue;
        }
        // Points at the option that takes the next argument; null for --speed, whose value has to
        // be converted, and for unknown names, which are refused below. A repeated option
        // overwrites the earlier value.
        std::string* text = a == "--recording" ? &options.recording
                            : a == "--truth"      ? &options.truth
                            : a == "--deployment" ? &options.deployment
                            : a == "--svg"        ? &options.svg
                                                  : nullptr;
        if (!text && a != "--speed") {
            throw UsageError("unknown argument \"" + a + "\"");
        }
        if (i + 1 == arguments.size() || arguments[i + 1].empty()) {
            throw UsageError(a + " needs a value");
        }
        const std::string& value = arguments[++i];
        if (text) {
            *text = value;
        } else {
            options.play.speed = speedOf(value);
        }
    }
    return options;
}

std::chrono::milliseconds realQuiet(std::chrono::milliseconds quiet, double timeBaseRate)
{
    // A quiet of 500 ms lasts 50 ms at rate 10. At rate 1000, 100 ms would round to 0 and are
    // raised to 1 ms. A rate that is not positive counts as 1.
    const double ms = static_cast<double>(quiet.count()) / (timeBaseRate > 0 ? timeBaseRate : 1.0);
    return std::chrono::milliseconds(std::max<long long>(1, std::llround(ms)));
}

int runDrive(const DriveRunOptions& options, PlayClock& clock, std::ostream& out, const std::atomic<bool>& stop)
{
    const std::vector<DriveRecord> records = readRecording(readFileBytes(options.recording));
    std::vector<TruthState> truth;
    // Trouble with the truth costs only the comparison, whereas an exception from reading the
    // recording above ends the run.
    try {
        truth = truthOf(options);
    } catch (const std::exception& e) {
        out << kSummary << "no comparison with the truth: " << e.what() << '\n';
    }
    // Shared with the sink: a line being written while the listener stops may outlive this call.
    // Each line leaves whole at once: the platform log's console lines may share the output's file.
    const auto outMutex = std::make_shared<std::mutex>();
    PositioningListener listener([outMutex, &out](const std::string& line) {
        std::lock_guard<std::mutex> lock(*outMutex);
        out << line << '\n' << std::flush;
    });
    // The time base of this process runs as the application's does (both are given the same rate).
    PlayOptions play = options.play;
    play.timeBaseRate = ara::time::SynchronizedSlaveTimeBase().GetRate();
    // The player gets its own copy of the records; the originals are needed again below for the
    // time base, the input tracks and the undecodable count.
    DrivePlayer player(records, play, clock);
    player.offer();
    // The offers stand before the wait, since the application can subscribe only to what is
    // offered. Each of the two waits has the full start limit, so with 30000 ms the run may wait
    // up to a minute; the second begins only after the first succeeded.
    const bool started = waitFor([&] { return listener.waitAvailable(std::chrono::milliseconds(0)); },
                                 options.startLimit, stop) &&
                         waitFor([&] { return player.consumerReady(); }, options.startLimit, stop);
    if (started) {
        // The start time is a 0 until the player reports the real one; the callback fills it into
        // a copy, whose name hides the outer `started`.
        const DriveTimeBase base{0, play.speed, gnssEpochUs(records),
                                 records.empty() ? 0u : records.back().timeOffsetMs, play.timeBaseRate};
        player.play(stop, [&](std::uint64_t startUs) {
            DriveTimeBase started = base;
            started.startUs = startUs;
            listener.setTimeBase(started);
        });
    }
    // A stopped run skips the draining and goes on to the picture and summary with what has come
    // so far.
    if (!stop.load()) {
        vo::com::runtime::wait_until_idle();  // what this process still has to deliver
        listener.waitQuiet(realQuiet(options.drainQuiet, play.timeBaseRate), kDrainLimit);
    }
    player.withdraw();

    listener.stop();
    DriveTracks tracks = listener.tracks();
    const DriveTracks input = tracksOfRecording(records);
    // The listener's tracks hold what was received; the input comes from the recording itself. Map
    // links are drawn only when the map was sent, so the picture shows none that this run
    // withheld.
    tracks.gnss = input.gnss;
    if (options.play.map) {
        tracks.mapLinks = input.mapLinks;
    }
    for (const TruthState& state : truth) {
        // The point takes longitude first, then latitude.
        tracks.truth.push_back({{state.longitude, state.latitude}, state.timeMs});
    }
    const std::string svg = writeTrackSvg(tracks);
    writeFileBytes(options.svg, std::vector<std::uint8_t>(svg.begin(), svg.end()));

    // Held until the return, so that a late line of the listener cannot fall between the lines of
    // the summary.
    std::lock_guard<std::mutex> lock(*outMutex);
    if (!started && !stop.load()) {
        out << kSummary << "the application did not come up within " << options.startLimit.count() << " ms\n";
    }
    printSummary(out, player, listener, undecodableGnssRecords(records), options.svg);
    if (!truth.empty()) {
        for (const std::string& line : accuracyLines(truth, listener.positions(), listener.mapInfo())) {
            out << kSummary << line << '\n';
        }
    }
    out.flush();
    // A stop counts as a regular end even if the application never appeared; only a start limit
    // that ran out gives 3.
    return started || stop.load() ? 0 : 3;
}

}  // namespace pos::drive
