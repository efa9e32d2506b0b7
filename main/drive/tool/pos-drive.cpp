// pos-drive: the drive tool. "pos-drive generate [file]" writes the bundled drive recording;
// "pos-drive svg <recording> <file>" draws what the recording shows of the drive.
#include "drive/generate/RecordingGenerator.h"
#include "drive/recording/DriveRecording.h"
#include "drive/svg/TrackSvg.h"
#include "drive/track/RecordingTracks.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

namespace {

constexpr const char* kUsage = "usage: pos-drive generate [recording]\n       pos-drive svg <recording> <svg>\n";
constexpr const char* kDefaultRecording = POS_DRIVE_DATA_DIR "/drive.rec";

int generate(const std::string& path)
{
    const auto records = pos::drive::generateRecording();
    const auto bytes = pos::drive::writeRecording(records);
    pos::drive::writeFileBytes(path, bytes);
    std::printf("%s: %zu records, %zu bytes\n", path.c_str(), records.size(), bytes.size());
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

}  // namespace

int main(int argc, char** argv)
{
    try {
        const std::string command = argc > 1 ? argv[1] : "";
        if (command == "generate" && argc <= 3) {
            return generate(argc == 3 ? argv[2] : kDefaultRecording);
        }
        if (command == "svg" && argc == 4) {
            return svg(argv[2], argv[3]);
        }
        std::fputs(kUsage, stderr);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pos-drive: %s\n", e.what());
        return 1;
    }
}
