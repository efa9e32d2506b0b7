// Fuzz target: outside bytes as a stored RNF image. A refused image yields no payload; a verified
// one reads to its payload end, and writing that payload with the generation read gives an image
// that reads back the same (byte for byte when the input carried the header).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../test/MemoryWrapper.h"
#include "utio.h"
#include "veskcore/positioning/RNFWrapper.h"
#include "vptest/hostcontext.h"

namespace {

using veskcore::RNFWrapper;
using veskcore::test::MemoryWrapper;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kEpilogueWithGeneration = 10 + 4 + 14 + 2;

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

/// Opens the store for reading: whether it verified, with payload and generation.
bool readImage(MemoryWrapper& store, const utUtilities_t& utilities, Bytes& payload, std::uint32_t& generation)
{
    RNFWrapper reader(&store, true, RNFWrapper::kDefaultHeader, RNFWrapper::kDefaultTrailer);
    check(reader.attach(true, utilities));
    if (utIOOpen(reader.getIO(), UT_IO_MODE_READ) < 0) {
        check(reader.getState() == RNFWrapper::kClosed);
        reader.detach();
        return false;
    }
    generation = reader.getGeneration();
    std::uint8_t buffer[97];
    for (int32_t n = 0; (n = utIOReadBlock(reader.getIO(), buffer, 1, sizeof(buffer))) > 0;) {
        payload.insert(payload.end(), buffer, buffer + n);
    }
    check(payload.size() == reader.getPayloadLength());
    check(utIOClose(reader.getIO()) == 0);
    reader.detach();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static vptest::HostContext host;
    const utUtilities_t& utilities = host.utilities();

    MemoryWrapper store;
    store.store.assign(data, data + size);
    Bytes payload;
    std::uint32_t generation = 0;
    if (!readImage(store, utilities, payload, generation)) {
        return 0;
    }
    check(payload.size() + 16 <= size);

    MemoryWrapper copy;
    {
        RNFWrapper writer(&copy, true, RNFWrapper::kDefaultHeader, RNFWrapper::kDefaultTrailer);
        check(writer.attach(true, utilities));
        writer.setGeneration(generation);
        check(utIOOpen(writer.getIO(), UT_IO_MODE_WRITE) == 0);
        if (!payload.empty()) {
            check(utIOWriteBlock(writer.getIO(), payload.data(), 1, static_cast<std::uint32_t>(payload.size())) ==
                  static_cast<int32_t>(payload.size()));
        }
        check(utIOClose(writer.getIO()) == 0);
        writer.detach();
    }
    if (payload.size() + kEpilogueWithGeneration == size) {
        check(copy.store == store.store);
    }
    Bytes again;
    std::uint32_t generationAgain = 0;
    check(readImage(copy, utilities, again, generationAgain));
    check(again == payload && generationAgain == generation);
    return 0;
}
