// pos-drive: the drive tool. Without a command (or with "play") it plays the bundled drive to the
// application over SOME/IP: "pos-drive [play] [--speed N] [--no-map] [--recording FILE]
// [--truth FILE] [--deployment FILE] [--svg FILE]", and compares what comes back with the drive's
// truth; Ctrl-C stops the playing and writes what came so far.
// "pos-drive keys <file>" sets the keys of a keys file in the storage that POS_PER_DIR names.
// "pos-drive generate [file]" writes the bundled drive recording and its truth beside it; "pos-drive svg <recording>
// <file>" draws what the recording shows of the drive.
#include "drive/generate/RecordingGenerator.h"
#include "drive/keys/StorageKeys.h"
#include "drive/play/DriveRun.h"
#include "drive/recording/DriveRecording.h"
#include "drive/svg/TrackSvg.h"
#include "drive/track/RecordingTracks.h"

#include "ara/log/logging.h"
#include "vo/com/runtime/component_singleton.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: pos-drive [play] [--speed N] [--no-map] [--recording FILE] [--truth FILE] [--deployment FILE] [--svg FILE]\n"
    "       pos-drive keys <keys file>\n"
    "       pos-drive generate [recording]\n"
    "       pos-drive svg <recording> <svg>\n";
constexpr const char* kDefaultRecording = POS_DRIVE_DATA_DIR "/drive.rec";
constexpr const char* kDefaultDeployment = POS_DRIVE_DATA_DIR "/drive-someip.json";

std::atomic<bool> g_stop{false};

extern "C" void onStopSignal(int) { g_stop.store(true); }

int generate(const std::string& path)
{
    const auto records = pos::drive::generateRecording();
    const auto bytes = pos::drive::writeRecording(records);
    pos::drive::writeFileBytes(path, bytes);
    std::printf("%s: %zu records, %zu bytes\n", path.c_str(), records.size(), bytes.size());
    const auto states = pos::drive::truthStates();
    const std::string truth = pos::drive::writeTruth(states);
    const std::string truthPath = pos::drive::truthPathOf(path);
    pos::drive::writeFileBytes(truthPath, std::vector<std::uint8_t>(truth.begin(), truth.end()));
    std::printf("%s: %zu states\n", truthPath.c_str(), states.size());
    return 0;
}

int svg(const std::string& recording, const std::string& path)
{
    const auto records = pos::drive::readRecording(pos::drive::readFileBytes(recording));
    const std::string text = pos::drive::writeTrackSvg(pos::drive::tracksOfRecording(records));
    pos::drive::writeFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
    std::printf("%s\n", path.c_str());
    return 0;
}

void printKeys(const char* title, const std::vector<std::string>& keys)
{
    std::string text;
    for (const std::string& key : keys) {
        text += (text.empty() ? "" : ", ") + key;
    }
    std::printf("keys %s: %s\n", title, text.empty() ? "none" : text.c_str());
}

int keys(const std::string& path)
{
    const std::vector<std::uint8_t> bytes = pos::drive::readFileBytes(path, pos::drive::kKeysFileLimit);
    const pos::drive::AppliedKeys applied =
        pos::drive::applyStorageKeys(std::string(bytes.begin(), bytes.end()), path);
    printKeys("on", applied.on);
    printKeys("off", applied.off);
    printKeys("with values", applied.values);
    return 0;
}

int play(const std::vector<std::string>& arguments)
{
    pos::drive::DriveRunOptions defaults;
    defaults.recording = kDefaultRecording;
    defaults.deployment = kDefaultDeployment;
    const pos::drive::DriveRunOptions options = pos::drive::parseRunArguments(arguments, defaults);
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    ara::log::InitLogging("DRV", "pos-drive player", ara::log::LogLevel::kWarn, ara::log::LogMode::kConsole, "");
    vo::com::runtime::Runtime_settings settings;
    settings.someip_deployment = options.deployment;
    vo::com::runtime::Component_singleton runtime("pos-drive", false, settings);
    pos::drive::SteadyPlayClock clock;
    return pos::drive::runDrive(options, clock, std::cout, g_stop);
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        const std::vector<std::string> arguments(argv + 1, argv + argc);
        const std::string command = arguments.empty() ? "" : arguments.front();
        if (command == "generate" && arguments.size() <= 2) {
            return generate(arguments.size() == 2 ? arguments[1] : kDefaultRecording);
        }
        if (command == "svg" && arguments.size() == 3) {
            return svg(arguments[1], arguments[2]);
        }
        if (command == "keys" && arguments.size() == 2) {
            return keys(arguments[1]);
        }
        if (command == "play") {
            return play({arguments.begin() + 1, arguments.end()});
        }
        if (command.empty() || command.rfind("--", 0) == 0) {
            return play(arguments);
        }
        std::fputs(kUsage, stderr);
        return 2;
    } catch (const pos::drive::UsageError& e) {
        std::fprintf(stderr, "pos-drive: %s\n%s", e.what(), kUsage);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pos-drive: %s\n", e.what());
        return 1;
    }
}
