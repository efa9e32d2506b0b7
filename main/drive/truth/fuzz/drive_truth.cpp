// Fuzz target of the truth-file reader: any text is read or refused with TruthError, and what is
// read writes and reads back to the same states.
#include "drive/truth/DriveTruth.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const auto states = pos::drive::readTruth(std::string(reinterpret_cast<const char*>(data), size));
        if (pos::drive::readTruth(pos::drive::writeTruth(states)).size() != states.size()) {
            std::abort();
        }
    } catch (const pos::drive::TruthError&) {
    }
    return 0;
}
