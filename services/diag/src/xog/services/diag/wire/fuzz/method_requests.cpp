// Fuzz target of the request decoders: the map of Read and Cancel and the reason of InitMonitor.
// A decoded map is written again in its wire form and must read back the same.
#include "xog/services/diag/wire/RequestDecoding.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace {

void appendBigEndian32(std::vector<std::uint8_t>& out, std::size_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

std::vector<std::uint8_t> encode(const xog::services::diag::did::MetaInfo& map)
{
    std::vector<std::uint8_t> entries;
    for (const auto& [key, value] : map) {
        for (const auto* text : {&key, &value}) {
            appendBigEndian32(entries, text->size());
            entries.insert(entries.end(), text->begin(), text->end());
        }
    }
    std::vector<std::uint8_t> out;
    appendBigEndian32(out, entries.size());
    out.insert(out.end(), entries.begin(), entries.end());
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        (void)xog::services::diag::wire::decodeInitMonitorReason(data, size);
    } catch (const std::out_of_range&) {
    }
    try {
        const auto map = xog::services::diag::wire::decodeMetaInfo(data, size);
        const auto bytes = encode(map);
        if (xog::services::diag::wire::decodeMetaInfo(bytes.data(), bytes.size()) != map) {
            std::abort();
        }
    } catch (const std::out_of_range&) {
    }
    return 0;
}
