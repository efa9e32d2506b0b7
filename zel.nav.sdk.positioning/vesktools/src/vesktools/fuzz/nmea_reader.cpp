// Fuzz target: outside bytes as an NMEA playback file. Every sentence the reader delivers carries
// only the mask bits it may set and the fixed DOP values; no input ends the reading early.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vesktools/NMEAFileReader.h"

namespace {

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

const std::string& filePath()
{
    static const std::string path = "/tmp/vesktools_nmea_fuzz_" + std::to_string(::getpid()) + ".txt";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(filePath().c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    check(std::fwrite(data, 1, size, file) == size);
    std::fclose(file);

    using vesktools::NMEAFileReader;
    NMEAFileReader reader;
    check(reader.open(std::wstring(filePath().begin(), filePath().end())));
    constexpr std::uint8_t kPositionBits = NMEAFileReader::kLongitudeBit | NMEAFileReader::kLatitudeBit;
    constexpr std::uint8_t kVelocityBits = NMEAFileReader::kSpeedBit | NMEAFileReader::kHeadingBit;
    std::size_t sentences = 0;
    while (reader.readNextSentence()) {
        ++sentences;
        const GPSPositionMsg_t& position = reader.getPositionMessage().m_msg;
        const GPSVelocityMsg_t& velocity = reader.getVelocityMessage().m_msg;
        const GPSDOPMsg_t& dop = reader.getDOPMessage().m_msg;
        check((position.ui8ValidMask & ~kPositionBits) == 0);
        check((velocity.ui8ValidMask & ~kVelocityBits) == 0);
        check(position.i32Latitude > -100000000 && position.i32Latitude < 100000000);
        check(position.i32Longitude > -100000000 && position.i32Longitude < 100000000);
        check(dop.ui16ValidMask == NMEAFileReader::kDOPValidMask && dop.ui8Value == NMEAFileReader::kDOPSatellites);
        check(dop.ui32FixType == NMEAFileReader::kDOPFixDimension);
        check(position.ui32TimeStamp == dop.ui32TimeStamp && dop.ui32TimeStamp == velocity.ui32TimeStamp);
        // Each sentence takes at least its identifier and one comma of the input.
        check(sentences <= size / 7);
    }
    check(!reader.readNextSentence());
    return 0;
}
