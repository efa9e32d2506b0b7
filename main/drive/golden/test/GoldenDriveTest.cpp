// The bundled drive played through `pos` and `pos-drive`, both as child processes, over SOME/IP
// on the loopback interface. With every key on: map-matched positions on the links. With an empty
// storage at 50x: every dead-reckoned line (type 1, GNSS passed straight through) must be the
// golden line of its counter, in counter order; the time column, the local time of arrival, is
// left out. The GNSS client hands on the newest of the positions that arrived while it was busy,
// so a loaded machine sees fewer lines, never other ones. POS_REGENERATE_GOLDEN=1 plays the drive
// at 1x, where every position comes through (all but a few on a loaded machine: a line whose
// counter the file lacks is counted, at most one in twenty), and writes the golden file anew.
#include "drive/play/PositionLines.h"

#include "ara/per/key_value_storage.h"
#include "ara/time/detail/time_rate.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace pos::drive {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kGolden = POS_DRIVE_DATA_DIR "/golden-lines.txt";
constexpr const char* kRegenerate = "POS_REGENERATE_GOLDEN";
constexpr auto kDriveLimit = 300s;  // 170 s of drive at 50x; at 1x when regenerating
constexpr auto kStopLimit = 30s;
/// The GNSS counters of the outage: 10 Hz positions from 60 s to 90 s of the drive.
constexpr std::uint32_t kOutageFirst = 600;
constexpr std::uint32_t kOutageLast = 900;

/// A child process with its environment, its output in `output`; killed if still running at the end.
class Child {
public:
    Child(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
          const fs::path& output, const fs::path& folder = {})
    {
        std::vector<std::string> env = environment;
        for (char** e = environ; *e; ++e) {
            env.emplace_back(*e);
        }
        std::vector<char*> argv;
        for (const std::string& a : arguments) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& e : env) {
            envp.push_back(const_cast<char*>(e.c_str()));
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (!folder.empty()) {
            posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        }
        m_started = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child()
    {
        if (m_started && !m_exit) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    bool started() const { return m_started; }
    void signal(int number) const { ::kill(m_pid, number); }
    /// The exit code, or nothing while it still runs after `limit` (a death by signal is -signal).
    std::optional<int> wait(std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!m_exit) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            } else if (std::chrono::steady_clock::now() >= end) {
                break;
            } else {
                std::this_thread::sleep_for(20ms);
            }
        }
        return m_exit;
    }

private:
    pid_t m_pid = -1;
    bool m_started = false;
    std::optional<int> m_exit;
};

/// A UDP port that was free a moment ago.
std::uint16_t freePort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

/// The bundled deployment `name` with discovery on `own` and the peer's on `peer`, written to `to`.
void writeDeployment(const std::string& name, std::uint16_t own, std::uint16_t peer, const fs::path& to)
{
    std::ifstream in(std::string(POS_DRIVE_DATA_DIR) + "/" + name);
    nlohmann::json deployment = nlohmann::json::parse(in);
    // A service's provider is named by its SD port: the one of this side or of the peer.
    const auto ownBefore = deployment["sd"]["port"].get<std::uint16_t>();
    const auto peerBefore = deployment["sd_peers"][0]["port"].get<std::uint16_t>();
    for (auto& service : deployment["services"]) {
        if (service.contains("provider_sd_port")) {
            const auto provider = service["provider_sd_port"].get<std::uint16_t>();
            service["provider_sd_port"] = provider == ownBefore ? own : provider == peerBefore ? peer : provider;
        }
    }
    deployment["sd"]["port"] = own;
    deployment["sd_peers"][0]["port"] = peer;
    std::ofstream(to) << deployment.dump(2);
}

std::vector<std::string> readLines(const fs::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

/// The dead-reckoned lines without their time, a record sent again in the next notification
/// counted once.
std::vector<std::string> deadReckoned(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        const std::string rest = withoutTime(line);
        if (rest.rfind("type 1 ", 0) == 0 && (out.empty() || out.back() != rest)) {
            out.push_back(rest);
        }
    }
    return out;
}

/// The counter of a dead-reckoned line ("type 1 counter N ...").
std::uint32_t counterOf(const std::string& line)
{
    return static_cast<std::uint32_t>(std::strtoul(line.c_str() + std::strlen("type 1 counter "), nullptr, 10));
}

std::string summaryLine(const std::vector<std::string>& lines, const std::string& start)
{
    for (const std::string& line : lines) {
        if (line.rfind(start, 0) == 0) {
            return line;
        }
    }
    return {};
}

/// The number after `key` in the summary line that begins with `start`; -1 when there is none.
double summaryFigure(const std::vector<std::string>& lines, const std::string& start, const std::string& key)
{
    const std::string line = summaryLine(lines, start);
    const auto at = line.find(key);
    return at == std::string::npos ? -1.0 : std::strtod(line.c_str() + at + key.size(), nullptr);
}

/// The run folder of one drive: its storage, the two deployments on free discovery ports, the logs.
class DriveFolder {
public:
    explicit DriveFolder(const std::string& name)
        : dir(fs::path(testing::TempDir()) / (name + "-" + std::to_string(::getpid())))
    {
        fs::remove_all(dir);
        fs::create_directories(dir / "per");
        const std::uint16_t posPort = freePort();
        std::uint16_t drivePort = freePort();
        while (drivePort == posPort) {
            drivePort = freePort();
        }
        writeDeployment("pos-someip.json", posPort, drivePort, dir / "pos.json");
        writeDeployment("drive-someip.json", drivePort, posPort, dir / "drive.json");
    }

    std::string storageVariable() const
    {
        return std::string(ara::per::kStorageFolderVariable) + "=" + (dir / "per").string();
    }
    /// Puts the keys of `file` into the application's storage.
    void applyKeys(const fs::path& file) const
    {
        Child keys({POS_DRIVE_EXECUTABLE, "keys", file.string()}, {storageVariable()}, dir / "keys.log");
        ASSERT_TRUE(keys.started());
        ASSERT_EQ(keys.wait(kStopLimit), 0) << file;
    }
    /// Plays the drive at `speed` against `pos` (started in this folder) and stops `pos` after it.
    /// `faithful`: the time base of both runs as fast as the play, so that the application sees
    /// the drive in its own time, as at 1x.
    void play(const std::string& speed, const std::vector<std::string>& more = {}, bool faithful = false) const
    {
        std::vector<std::string> arguments{POS_DRIVE_EXECUTABLE, "--speed", speed, "--deployment",
                                           (dir / "drive.json").string(), "--svg", (dir / "track.svg").string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        std::vector<std::string> timeBase;
        if (faithful) {
            const auto originNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::system_clock::now().time_since_epoch());
            timeBase = {std::string(ara::time::detail::kTimeRateVariable) + "=" + speed,
                        std::string(ara::time::detail::kTimeOriginVariable) + "=" + std::to_string(originNs.count())};
        }
        Child drive(arguments, timeBase, dir / "drive.log");
        std::vector<std::string> environment{storageVariable(), "POS_SOMEIP_DEPLOYMENT=" + (dir / "pos.json").string(),
                                             "POS_STM_SOCKET_DIR=" + dir.string()};
        environment.insert(environment.end(), timeBase.begin(), timeBase.end());
        Child pos({POS_EXECUTABLE}, environment, dir / "pos.log", dir);
        ASSERT_TRUE(drive.started() && pos.started());
        EXPECT_EQ(drive.wait(kDriveLimit), 0) << "pos-drive did not end within the limit";
        pos.signal(SIGTERM);
        EXPECT_EQ(pos.wait(kStopLimit), 0);
    }
    void removeUnlessFailed() const
    {
        if (!testing::Test::HasFailure()) {
            fs::remove_all(dir);
        }
    }

    const fs::path dir;
};

TEST(GoldenDrive, TheEmptyStorageDriveAtFiftyTimesGivesTheGoldenLines)
{
    const DriveFolder folder("golden-drive");
    const fs::path& dir = folder.dir;
    const bool regenerate = std::getenv(kRegenerate) != nullptr;
    folder.play(regenerate ? "1" : "50", {}, true);

    const std::vector<std::string> lines = readLines(dir / "drive.log");
    const std::vector<std::string> received = deadReckoned(lines);
    if (regenerate) {
        std::ofstream out(kGolden);
        for (const std::string& line : received) {
            out << line << '\n';
        }
        GTEST_SKIP() << "wrote " << received.size() << " lines to " << kGolden;
    }
    std::map<std::uint32_t, std::string> golden;
    for (const std::string& line : readLines(kGolden)) {
        golden.emplace(counterOf(line), line);
    }
    ASSERT_GT(golden.size(), 1000u);
    std::uint32_t previous = 0;
    std::map<std::string, std::size_t> phases;  // lines seen before, in and after the GNSS outage
    std::size_t unknown = 0;
    for (const std::string& line : received) {
        const std::uint32_t counter = counterOf(line);
        EXPECT_GT(counter, previous) << line;
        previous = counter;
        const auto expected = golden.find(counter);
        if (expected == golden.end()) {
            ++unknown;  // a position that the regenerating run missed
            continue;
        }
        EXPECT_EQ(line, expected->second);
        ++phases[counter <= kOutageFirst ? "before" : counter <= kOutageLast ? "outage" : "after"];
    }
    EXPECT_GE(phases["before"], 5u) << "the drive's lines are in " << dir / "drive.log";
    EXPECT_GE(phases["outage"], 5u);
    EXPECT_GE(phases["after"], 5u);
    EXPECT_LE(unknown * 20, received.size()) << unknown << " lines of counters that the golden file lacks";
    // The map-matched copy and its placeholder come every 1000 ms of the process's own time, which
    // runs with the drive: one for every second of the 140 s with GNSS (with the time base at real
    // time, three in the 3.4 s of the play).
    const std::string counts = summaryLine(lines, "summary: received ");
    EXPECT_GE(summaryFigure(lines, "summary: received ", " type 2: "), 100.0) << counts;
    EXPECT_EQ(counts.find(" map info: 0,"), std::string::npos) << counts;
    EXPECT_NE(counts.find(" undecodable: 0"), std::string::npos) << counts;
    EXPECT_TRUE(fs::exists(dir / "track.svg"));
    folder.removeUnlessFailed();
}

// scripts/run over this tree's binaries: the drive's records reach the terminal as they come, and
// the closing summary ends with the comparison with the truth; with an empty storage there are no
// map-matched records to compare.
TEST(RunScript, ShowsTheDriveAndEndsItsSummaryWithTheAccuracyLines)
{
    const fs::path tree = fs::path(POS_EXECUTABLE).parent_path().parent_path();
    const fs::path output = fs::path(testing::TempDir()) / ("run-script-" + std::to_string(::getpid()) + ".txt");
    Child run({"/bin/bash", std::string(POS_DRIVE_DATA_DIR) + "/../../../scripts/run", "--speed", "50"},
              {"POS_RUN_TREE=" + tree.string()}, output);
    ASSERT_TRUE(run.started());
    EXPECT_EQ(run.wait(kDriveLimit), 0);
    const std::vector<std::string> lines = readLines(output);
    const std::string where = "the output is in " + output.string();
    std::size_t records = 0;
    std::size_t summary = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].find("tail: "), std::string::npos) << lines[i];
        if (lines[i].rfind("== summary", 0) == 0) {
            summary = i;
        } else if (summary == lines.size() && withoutTime(lines[i]).rfind("type 1 counter ", 0) == 0) {
            ++records;
        }
    }
    EXPECT_GE(records, 10u) << "the records before the summary; " << where;
    ASSERT_LT(summary, lines.size()) << where;
    // The block's last lines: an accuracy line per record type, the two agreements, the records at 0,0.
    ASSERT_GE(lines.size(), summary + 5) << where;
    const std::vector<std::string> last(lines.end() - 3, lines.end());
    EXPECT_EQ(last, (std::vector<std::string>{"best-candidate link agreement: no map-matched records",
                                              "lane agreement: no map-matched records with a lane",
                                              "records at 0,0: 0"}))
        << where;
    EXPECT_EQ(lines[lines.size() - 4].rfind("accuracy type ", 0), 0u) << where;
    if (!testing::Test::HasFailure()) {
        fs::remove(output);
    }
}

// With every key on, the engine's system file in the working folder and the calculation
// intervals as short as the drive is fast, the time base at real time (a replay that is not
// faithful: the unoptimised build cannot keep up with a faithful one at 10x), the positions are
// matched to the map's links. At 1x nearly every best candidate from the first seconds on is on a
// link. Faster, the engine, which measures the way between fixes in whole GNSS seconds, reaches
// the links late and by chance: at 25x some runs on a loaded machine matched none, at 10x six
// runs side by side gave 16 to 170 on-road records, 26 to 164 alternatives and 21 to 133
// distinct best positions. The counts below leave room for that; an engine that never leaves its
// first fix, never matches a link or loses its way fails them.
TEST(GoldenDrive, TheAllKeysDriveGivesMapMatchedPositionsOnTheLinks)
{
    const DriveFolder folder("all-keys-drive");
    const fs::path& dir = folder.dir;
    fs::copy_file(std::string(POS_DRIVE_DATA_DIR) + "/vp.ini", dir / "vp.ini");
    folder.applyKeys(std::string(POS_DRIVE_DATA_DIR) + "/all-keys.json");
    std::ofstream(dir / "intervals.json")
        << R"({"formatVersion": 1, "values": {)"
        << R"("gocNewPositionCalculationIntervalMS": {"type": "uint32", "value": 100},)"
        << R"("mmNewPositionCalculationIntervalMS": {"type": "uint32", "value": 100}}})";
    folder.applyKeys(dir / "intervals.json");
    folder.play("10");

    std::set<std::string> matched;      // map records with a link on the road
    std::set<std::string> alternatives;  // second candidates
    std::set<std::string> best;          // best candidates' positions
    std::size_t positions = 0;
    std::size_t off = 0;  // positions off the network
    std::string firstOff;
    for (const std::string& line : readLines(dir / "drive.log")) {
        const std::string rest = withoutTime(line);
        if (rest.rfind("map link ", 0) == 0 && rest.rfind("map link - ", 0) != 0 &&
            rest.size() > 7 && rest.compare(rest.size() - 7, 7, " road 1") == 0) {
            matched.insert(line);
        } else if (rest.rfind("type 4 ", 0) == 0) {
            alternatives.insert(rest);
        } else if (rest.rfind("type 2 ", 0) == 0) {
            best.insert(rest.substr(rest.find(" lat ")));
        }
        double lat = 0;
        double lon = 0;
        if (std::sscanf(rest.c_str(), "type %*d counter %*d lat %lf lon %lf", &lat, &lon) == 2 &&
            !(lat == 0.0 && lon == 0.0)) {  // 0, 0: a candidate of an engine without a fix yet
            ++positions;
            if (std::fabs(lat - 48.0) >= 0.1 || std::fabs(lon - 11.0) >= 0.1) {
                ++off;
                firstOff = firstOff.empty() ? line : firstOff;
            }
        }
    }
    EXPECT_EQ(off, 0u) << off << " of " << positions << " positions off the network, the first: " << firstOff;
    EXPECT_GE(matched.size(), 1u) << "the drive's lines are in " << dir / "drive.log";
    EXPECT_GE(alternatives.size(), 10u);
    EXPECT_GE(best.size(), 10u) << "the matched position moves";
    folder.removeUnlessFailed();
}

// The whole drive with every key on, compared with the drive's truth: the pose-graph and the best
// map-matched positions stay close to the vehicle, the best candidate on its link and in its lane,
// and nothing comes at 0,0. Played at 1x, in a tree without sanitizers only (see CMakeLists.txt):
// the figures hold while pos keeps up with the drive, and an optimised pos at 1x does so on two
// loaded cores (beside four busy ones it takes the drive as on an idle machine), while at 10x on
// such a machine the pose graph's estimates fall behind (type 1 p95 6 m) as the sanitizer build's
// did at 1x (9 m). The best candidate lies about a metre behind the vehicle and on the link's line,
// so the first record after a junction can still name the link before it, and after the corner at
// 96 s, which the vehicle drives as an arc, the candidate is some metres behind for a few seconds:
// a part of the drive with one of those in a few dozen records would fall below the agreement by
// chance; over the whole drive they are one or two records of about 170.
constexpr const char* kTruthDriveSpeed = "1";
TEST(GoldenDrive, TheWholeDriveWithEveryKeyOnFollowsTheTruth)
{
    const DriveFolder folder("truth-drive");
    const fs::path& dir = folder.dir;
    fs::copy_file(std::string(POS_DRIVE_DATA_DIR) + "/vp.ini", dir / "vp.ini");
    folder.applyKeys(std::string(POS_DRIVE_DATA_DIR) + "/all-keys.json");
    folder.play(kTruthDriveSpeed, {}, true);

    const std::vector<std::string> lines = readLines(dir / "drive.log");
    const std::string where = "the drive's lines are in " + (dir / "drive.log").string();
    for (const std::string& line : lines) {
        if (line.rfind("summary: accuracy type ", 0) == 0 || line.rfind("summary: best-candidate ", 0) == 0 ||
            line.rfind("summary: lane ", 0) == 0 || line.rfind("summary: records ", 0) == 0) {
            std::cout << line << '\n';  // the figures of every run, also of one that passes
        }
    }
    struct Bound {
        const char* line;
        const char* key;
        double limit;
    };
    const Bound atMost[] = {
        {"summary: accuracy type 1: ", " p95 ", 3.0},
        {"summary: accuracy type 2: ", " p95 ", 10.0},
        {"summary: accuracy type 2: ", " max ", 25.0},
        {"summary: records at 0,0: ", "0,0: ", 0.0},
    };
    for (const Bound& b : atMost) {
        const double figure = summaryFigure(lines, b.line, b.key);
        EXPECT_GE(figure, 0.0) << b.line << "missing; " << where;
        EXPECT_LE(figure, b.limit) << summaryLine(lines, b.line);
    }
    const Bound atLeast[] = {
        {"summary: best-candidate link agreement: ", "agreement: ", 98.0},
        {"summary: lane agreement: ", "agreement: ", 95.0},
        {"summary: accuracy type 2: ", "m (", 150.0},  // about a record a second of the drive
        {"summary: lane agreement: ", "% (", 50.0},    // records with a lane (about 130 at 1x)
    };
    for (const Bound& b : atLeast) {
        EXPECT_GE(summaryFigure(lines, b.line, b.key), b.limit) << summaryLine(lines, b.line) << "; " << where;
    }
    folder.removeUnlessFailed();
}

}  // namespace
}  // namespace pos::drive
