// Decoding cost of a field payload of 1000 elements of 20 members each, and what the reader pays
// for elements whose members are all absent.
#include "xog/services/common/tlv/TlvBenchSample.h"
#include "xog/services/common/tlv/TlvDeserialize.h"
#include "xog/services/common/tlv/TlvSerialize.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

namespace tlv = xog::services::common::tlv;

using Sample = tlv::BenchSample;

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
        elements.push_back(tlv::fullBenchSample(i));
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
        elements.push_back(tlv::fullBenchSample(i));
    }
    for (auto _ : state) {
        auto bytes = tlv::encodeVector(elements);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_Encode1000Full);

}  // namespace
