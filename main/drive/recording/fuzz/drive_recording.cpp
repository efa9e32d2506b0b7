// Fuzz target of the drive-recording reader: any bytes are read or refused with RecordingError,
// and what is read writes back to the same bytes.
#include "drive/recording/DriveRecording.h"

#include <cstdint>
#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const auto records = pos::drive::readRecording(data, size);
        const auto bytes = pos::drive::writeRecording(records);
        if (bytes.size() != size || !std::equal(bytes.begin(), bytes.end(), data)) {
            std::abort();
        }
    } catch (const pos::drive::RecordingError&) {
    }
    return 0;
}
