// Fuzz target: the unit readers of distances and speeds; the first byte chooses the reader, the
// rest is the text. A value read is printed, and written in its base unit it reads back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "zel/common/units/CommonUnitRangeError.h"
#include "zel/common/units/Distance.h"
#include "zel/common/units/Speed.h"

namespace {

using namespace zel::common::units;

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

/// Reads a `Unit` from the text; a count out of range throws and leaves the value as it was.
template <typename Unit>
void readAndReadBack(const std::string& text, const char* baseSymbol)
{
    const Unit before(5);
    Unit value = before;
    std::istringstream in(text);
    try {
        in >> value;
    } catch (const CommonUnitRangeError&) {
        check(value.getCount() == before.getCount());
        return;
    }
    if (in.fail()) {
        return;
    }
    std::ostringstream printed;
    printed << value;
    check(!printed.str().empty());

    std::istringstream again(std::to_string(value.getCount()) + " " + baseSymbol);
    Unit reread;
    again >> reread;
    check(!again.fail() && reread.getCount() == value.getCount());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
        case 0: readAndReadBack<Distance>(text, "cm"); break;
        case 1: readAndReadBack<DistanceBase>(text, "cm"); break;
        default: readAndReadBack<Speed>(text, "cm/s"); break;
    }
    return 0;
}
