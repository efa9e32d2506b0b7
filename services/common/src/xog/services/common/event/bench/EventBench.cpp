// The decode operation of a notification of 1000 elements of 20 members with the sample trace
// off (its whole cost is the level check) and the cost of building and writing the trace text.
#include "xog/services/common/event/EventDecoder.h"
#include "xog/services/common/tlv/TlvBenchSample.h"
#include "xog/services/common/tlv/TlvSerialize.h"

#include "vo/com/cpp_binding/compact_json.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

namespace tlv = xog::services::common::tlv;
namespace trace = xog::services::common::trace;
using vo::com::cpp_binding::proxy::Event;
using vo::com::cpp_binding::proxy::Received_message;

using Sample = tlv::BenchSample;

struct SampleNotify {
    using value_type = std::vector<Sample>;
    // Only passed on as the event's index; the decoding itself depends on value_type alone.
    static constexpr std::uint16_t kIndex = 0;
    static void event_data_received(Event<SampleNotify>& event, const Received_message& message)
    {
        xog::services::common::decodeEvent(event, message);
    }
};

std::vector<Sample> thousand()
{
    std::vector<Sample> samples;
    // Counting starts at 1, so the counters and floats of each record are non-zero and differ
    // between records.
    for (std::uint32_t i = 1; i <= 1000; ++i) {
        samples.push_back(tlv::fullBenchSample(i));
    }
    return samples;
}

void BM_DecodeEventTraceOff(benchmark::State& state)
{
    Event<SampleNotify> event(SampleNotify::kIndex, {"xog::services::bench::Bench", "1"}, nullptr);
    const zu::com::runtime::Serialized_payload payload(tlv::encodeVector(thousand()));
    for (auto _ : state) {
        // Status 0 is required: decodeEvent returns at once on any other value and the loop would
        // time nothing. Each pass also includes the private copy of the payload and the storing of
        // the sample.
        event.event_data_received(Received_message{0, payload});
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
    // Must read 0. Any other value means that payloads were refused and the error path was timed
    // instead.
    state.counters["refused"] = static_cast<double>(event.failed_count());
}
BENCHMARK(BM_DecodeEventTraceOff);

// The baseline for BM_DecodeEventTraceOff: the same payload without the copy, the level check and
// the store, so the difference between the two is their cost.
void BM_DecodeVectorOnly(benchmark::State& state)
{
    const tlv::Bytes payload = tlv::encodeVector(thousand());
    for (auto _ : state) {
        auto decoded = tlv::decodeVector<Sample>(payload);
        // Keeps the compiler from dropping a result that nothing else reads.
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
    // Built outside the loop, so only the conversion to a trace value and its dump to text are
    // timed; no log record is written.
    const auto samples = thousand();
    for (auto _ : state) {
        auto text = vo::com::cpp_binding::compact_dump(trace::traceVector(samples));
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_TraceTextOf1000);

}  // namespace
