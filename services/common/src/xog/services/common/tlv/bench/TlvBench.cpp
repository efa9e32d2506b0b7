// Decoding cost of a field payload of 1000 elements of 20 members each, and what the reader pays
// for elements whose members are all absent.
#include "xog/services/common/tlv/TlvDeserialize.h"
#include "xog/services/common/tlv/TlvSerialize.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

namespace {

namespace tlv = xog::services::common::tlv;
using tlv::member;
using tlv::tag;

/// Twenty members as a GNSS-like record has them: floats, companions, counters and flags.
struct Sample {
    std::optional<std::uint32_t> m0, m1, m3, m5, m7, m9, m11, m13, m15, m17, m19;
    std::optional<double> m2, m4;
    std::optional<float> m6, m8, m10, m12, m14;
    std::optional<bool> m16, m18;
};
constexpr auto tlvLayout(tlv::Layout<Sample>)
{
    return std::make_tuple(
        member(&Sample::m0, tag(2, 0)), member(&Sample::m1, tag(2, 1)), member(&Sample::m2, tag(3, 2)),
        member(&Sample::m3, tag(2, 3)), member(&Sample::m4, tag(3, 4)), member(&Sample::m5, tag(2, 5)),
        member(&Sample::m6, tag(2, 6)), member(&Sample::m7, tag(2, 7)), member(&Sample::m8, tag(2, 8)),
        member(&Sample::m9, tag(2, 9)), member(&Sample::m10, tag(2, 10)), member(&Sample::m11, tag(2, 11)),
        member(&Sample::m12, tag(2, 12)), member(&Sample::m13, tag(2, 13)), member(&Sample::m14, tag(2, 14)),
        member(&Sample::m15, tag(2, 15)), member(&Sample::m16, tag(0, 16)), member(&Sample::m17, tag(2, 17)),
        member(&Sample::m18, tag(0, 18)), member(&Sample::m19, tag(2, 19)));
}

Sample full(std::uint32_t i)
{
    Sample s;
    s.m0 = s.m1 = s.m3 = s.m5 = s.m7 = s.m9 = s.m11 = s.m13 = s.m15 = s.m17 = s.m19 = i;
    s.m2 = 48.1 + i;
    s.m4 = 11.5 + i;
    s.m6 = s.m8 = s.m10 = s.m12 = s.m14 = 0.5f * static_cast<float>(i);
    s.m16 = true;
    s.m18 = false;
    return s;
}

void decode(benchmark::State& state, const std::vector<Sample>& elements)
{
    const tlv::Bytes payload = tlv::encodeVector(elements);
    // The previous result lives on while the next is decoded, as samples do in an event's buffer,
    // so that the heap is not grown and trimmed again in every iteration.
    std::vector<Sample> previous;
    for (auto _ : state) {
        auto decoded = tlv::decodeVector<Sample>(payload);
        benchmark::DoNotOptimize(decoded.data());
        previous.swap(decoded);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
    state.counters["payload_bytes"] = static_cast<double>(payload.size());
}

void BM_Decode1000Full(benchmark::State& state)
{
    std::vector<Sample> elements;
    for (std::uint32_t i = 0; i < 1000; ++i) {
        elements.push_back(full(i));
    }
    decode(state, elements);
}
BENCHMARK(BM_Decode1000Full);

/// One member of 20 present: the reader passes the other 19 with one comparison each.
void BM_Decode1000Sparse(benchmark::State& state)
{
    std::vector<Sample> elements(1000);
    for (Sample& s : elements) {
        s.m19 = 1;
    }
    decode(state, elements);
}
BENCHMARK(BM_Decode1000Sparse);

void BM_Encode1000Full(benchmark::State& state)
{
    std::vector<Sample> elements;
    for (std::uint32_t i = 0; i < 1000; ++i) {
        elements.push_back(full(i));
    }
    for (auto _ : state) {
        auto bytes = tlv::encodeVector(elements);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_Encode1000Full);

}  // namespace
