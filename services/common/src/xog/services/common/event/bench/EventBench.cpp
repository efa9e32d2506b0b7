// The decode operation of a notification of 1000 elements of 20 members with the sample trace
// off (its whole cost is the level check) and the cost of building and writing the trace text.
#include "xog/services/common/event/EventDecoder.h"
#include "xog/services/common/tlv/TlvSerialize.h"

#include "vo/com/cpp_binding/compact_json.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

namespace {

namespace tlv = xog::services::common::tlv;
namespace trace = xog::services::common::trace;
using tlv::member;
using tlv::tag;
using vo::com::cpp_binding::proxy::Event;
using vo::com::cpp_binding::proxy::Received_message;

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

struct SampleNotify {
    using value_type = std::vector<Sample>;
    static constexpr std::uint16_t kIndex = 0;
    static void event_data_received(Event<SampleNotify>& event, const Received_message& message)
    {
        xog::services::common::decodeEvent(event, message);
    }
};

std::vector<Sample> thousand()
{
    std::vector<Sample> samples(1000);
    std::uint32_t i = 0;
    for (Sample& s : samples) {
        s.m0 = s.m1 = s.m3 = s.m5 = s.m7 = s.m9 = s.m11 = s.m13 = s.m15 = s.m17 = s.m19 = ++i;
        s.m2 = 48.1 + i;
        s.m4 = 11.5 + i;
        s.m6 = s.m8 = s.m10 = s.m12 = s.m14 = 0.5f * static_cast<float>(i);
        s.m16 = true;
        s.m18 = false;
    }
    return samples;
}

void BM_DecodeEventTraceOff(benchmark::State& state)
{
    Event<SampleNotify> event(SampleNotify::kIndex, {"xog::services::bench::Bench", "1"}, nullptr);
    const zu::com::runtime::Serialized_payload payload(tlv::encodeVector(thousand()));
    for (auto _ : state) {
        event.event_data_received(Received_message{0, payload});
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
    state.counters["refused"] = static_cast<double>(event.failed_count());
}
BENCHMARK(BM_DecodeEventTraceOff);

void BM_DecodeVectorOnly(benchmark::State& state)
{
    const tlv::Bytes payload = tlv::encodeVector(thousand());
    for (auto _ : state) {
        auto decoded = tlv::decodeVector<Sample>(payload);
        benchmark::DoNotOptimize(decoded.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}
BENCHMARK(BM_DecodeVectorOnly);

void BM_TraceLevelCheck(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(trace::sampleTraceEnabled());
    }
}
BENCHMARK(BM_TraceLevelCheck);

void BM_TraceTextOf1000(benchmark::State& state)
{
    const auto samples = thousand();
    for (auto _ : state) {
        auto text = vo::com::cpp_binding::compact_dump(trace::traceVector(samples));
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_TraceTextOf1000);

}  // namespace
