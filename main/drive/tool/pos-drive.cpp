// pos-drive: the drive tool. "pos-drive generate [file]" writes the bundled drive recording.
#include "drive/generate/RecordingGenerator.h"
#include "drive/recording/DriveRecording.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

constexpr const char* kUsage = "usage: pos-drive generate [recording]\n";
constexpr const char* kDefaultRecording = POS_DRIVE_DATA_DIR "/drive.rec";

int generate(const std::string& path)
{
    const auto records = pos::drive::generateRecording();
    const auto bytes = pos::drive::writeRecording(records);
    pos::drive::writeFileBytes(path, bytes);
    std::printf("%s: %zu records, %zu bytes\n", path.c_str(), records.size(), bytes.size());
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
        std::fputs(kUsage, stderr);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pos-drive: %s\n", e.what());
        return 1;
    }
}
