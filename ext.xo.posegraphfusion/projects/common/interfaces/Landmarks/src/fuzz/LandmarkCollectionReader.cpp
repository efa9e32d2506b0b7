// Fuzz target of the landmark collection reader: any buffer is read or refused with
// std::invalid_argument; a collection that was read writes, reads back and writes again to the
// same bytes.
#include "LandmarkCollection.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace {
std::vector<std::uint8_t> write(const TavinInterfaces::LandmarkCollection& collection)
{
    TavinInterfaces::LandmarkCollectionDto dto;
    std::vector<std::uint8_t> buffer(collection.computeDtoSize(dto));
    if (!collection.fillDto(dto, buffer.data())) {
        std::abort();
    }
    return buffer;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using TavinInterfaces::LandmarkCollection;
    std::vector<std::uint8_t> input(data, data + size);
    try {
        const LandmarkCollection collection(input.data(), input.size());
        const std::vector<std::uint8_t> first = write(collection);
        const LandmarkCollection again(first.data(), first.size());
        if (write(again) != first || first[2] != 4 || first[0] != 0) {
            std::abort();
        }
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
