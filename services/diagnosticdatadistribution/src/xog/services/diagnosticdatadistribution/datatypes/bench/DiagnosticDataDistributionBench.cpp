// Decoding `dataValuesHash` notifications and getDiagnosticDataValues replies with their records.
#include "xog/services/diagnosticdatadistribution/client/AdaptationRecords.h"
#include "xog/services/diagnosticdatadistribution/datatypes/DT_dataValuesHash_struct.h"
#include "xog/services/diagnosticdatadistribution/datatypes/MethodWire.h"

#include "xog/services/common/tlv/TlvDecodeBench.h"

#include <vector>

namespace {

using namespace xog::services::diagnosticdatadistribution::datatypes;
namespace tlv = xog::services::common::tlv;

// All three members are set, so each of them is decoded from the bytes of every element.
void BM_DecodeDataValuesHash(benchmark::State& state)
{
    DT_dataValuesHash_struct h;
    h.value1 = 1;
    h.value2 = 2;
    h.value3 = 3;
    tlv::benchDecode(state, h);
}
BENCHMARK(BM_DecodeDataValuesHash)->Arg(1)->Arg(100);

/// A reply carrying a record of `raw` bytes, decoded and then the record itself.
std::vector<std::uint8_t> reply(std::size_t raw)
{
    // Only the lowest byte of the big-endian struct length is filled, so `raw` may be at most 227.
    // The 28 is 20 bytes of numbers, 4 of raw data length and 4 of status.
    std::vector<std::uint8_t> out{0, 0, 0, static_cast<std::uint8_t>(28 + raw)};
    // Zeroes for the four numbers, 4 + 4 + 8 + 4 bytes, behind the 4-byte struct length.
    out.resize(4 + 20, 0);
    out.push_back(0);
    out.push_back(0);
    out.push_back(0);
    // Lowest byte of the raw data length, after the three zero bytes above.
    out.push_back(static_cast<std::uint8_t>(raw));
    out.resize(out.size() + raw, 0x64);
    // The status, 0.
    out.resize(out.size() + 4, 0);
    return out;
}

void BM_DecodeAntennaOffsetReply(benchmark::State& state)
{
    // Built once outside the loop, so the timing covers the reply decoding and the record decoding
    // but not the building of the bytes.
    const auto bytes = reply(diagDataDistClient::kAntennaOffsetLength);
    for (auto _ : state) {
        const DiagnosticDataResult r = decodeDiagnosticDataReply(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(diagDataDistClient::decodeAntennaOffset(r.rawData));
    }
}
BENCHMARK(BM_DecodeAntennaOffsetReply);

void BM_DecodeZavConfigurationReply(benchmark::State& state)
{
    // Same two steps as the antenna offset benchmark, with the length that decodeZavConfiguration
    // works on.
    const auto bytes = reply(diagDataDistClient::kZavConfigurationLength);
    for (auto _ : state) {
        const DiagnosticDataResult r = decodeDiagnosticDataReply(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(diagDataDistClient::decodeZavConfiguration(r.rawData));
    }
}
BENCHMARK(BM_DecodeZavConfigurationReply);

}  // namespace
