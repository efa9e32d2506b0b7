// Decoding map-data samples: a link layer of 200 links with 20 shape points and attributes each,
// without and with the debug trace, and the most deeply nested layer (automated parking).
#include "xog/services/lvm2/testing/Lvm2TestData.h"

#include "xog/services/common/tlv/TlvDeserialize.h"
#include "xog/services/common/trace/TraceMembers.h"

#include "vo/com/cpp_binding/compact_json.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

namespace dt = xog::services::lvm2::datatypes;
namespace testdata = xog::services::lvm2::testing;
namespace tlv = xog::services::common::tlv;
namespace trace = xog::services::common::trace;

// Builds one layer and encodes it as a sample of one element. The links differ in number and in
// start value, so the decoded records are not copies of one another.
std::vector<std::uint8_t> linkLayerPayload()
{
    std::vector<dt::DT_link_struct> links;
    for (std::uint64_t i = 0; i < 200; ++i) {
        // Each start value lies 20000 above the one before. The last is 134217728 + 199 * 20000 =
        // 138197728, well inside a 32-bit signed integer; the index is cast first so that the sum
        // stays in signed arithmetic.
        links.push_back(testdata::link(i, 20, 0x08000000 + static_cast<std::int32_t>(i) * 20000));
    }
    return testdata::encodeSample(std::vector{testdata::linkLayer(std::move(links))});
}

// Turns the amounts of one iteration into totals, from which the library derives rates: 1000
// iterations of 200 items are reported as 200000 items. It is called after the timing loop, when
// the iteration count is final.
void report(benchmark::State& state, std::size_t bytes, std::size_t items)
{
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * items));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_DecodeLinkLayer(benchmark::State& state)
{
    // Encoded before the loop, so the time covers decoding and not the building of the input.
    const auto payload = linkLayerPayload();
    for (auto _ : state) {
        // The sample lives for one iteration, so allocating and freeing its nested vectors is part
        // of the measured time.
        auto sample = tlv::decodeVector<dt::DT_linkLayerShortRange_struct>(payload);
        benchmark::DoNotOptimize(sample.data());
    }
    report(state, payload.size(), 200);  // items: links
}
BENCHMARK(BM_DecodeLinkLayer);

void BM_DecodeAndTraceLinkLayer(benchmark::State& state)
{
    // The same input as in `BM_DecodeLinkLayer`, so the difference between the two results is the
    // cost of building the trace and dumping it as text.
    const auto payload = linkLayerPayload();
    std::size_t textSize = 0;
    for (auto _ : state) {
        auto sample = tlv::decodeVector<dt::DT_linkLayerShortRange_struct>(payload);
        const std::string text = vo::com::cpp_binding::compact_dump(trace::traceVector(sample));
        textSize = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    // A plain counter, not a rate: the text size of the last iteration. The payload does not
    // change, so one iteration stands for the rest.
    state.counters["trace_bytes"] = static_cast<double>(textSize);
    report(state, payload.size(), 200);
}
BENCHMARK(BM_DecodeAndTraceLinkLayer);

/// Parking features with sub-features, link-range items with their ranges and details.
std::vector<std::uint8_t> parkingPayload()
{
    using testdata::featureReference;
    using testdata::listOf;
    // The structs are built from the innermost outwards, since each list takes copies: a change to
    // `item` after it was put into `sub` would not reach the payload.
    dt::DT_referenceValue_struct value;
    value.reference = featureReference(0, 3);
    value.float1 = 0.5f;
    dt::DT_linkRange_struct range;
    range.linkReference = featureReference(0, 4);
    range.startFraction = 0.0f;
    range.endFraction = 1.0f;
    dt::DT_parkingLinkRangeItem_struct item;
    item.reference0 = featureReference(0, 5);
    item.linkRanges1 = listOf<dt::DT_parkingLinkRangeList_struct>({range, range});
    item.linkRanges2 = listOf<dt::DT_linkRangeList_struct>({range, range});
    // `emplace()` creates the detail; the two lines below reach into it with `->` and depend on
    // this having run.
    item.detail3.emplace().reference0 = featureReference(0, 6);
    item.detail3->referenceValues1 = listOf<dt::DT_referenceValueList_struct>({value, value});
    item.detail3->referenceValues2 = listOf<dt::DT_referenceValueList_struct>({value});
    dt::DT_parkingSubFeature_struct sub;
    sub.reference0 = featureReference(0, 7);
    sub.linkRangeItems1 = listOf<dt::DT_parkingLinkRangeItemList_struct>({item, item, item});
    sub.referenceValues3 = listOf<dt::DT_referenceValueList_struct>({value});
    sub.text6.emplace().text = "P1";
    sub.pointList7 = listOf<dt::DT_coordinateList_struct>({testdata::coordinate(1, 2), testdata::coordinate(3, 4)});
    sub.byte8 = 8;
    dt::DT_parkingFeature_struct feature;
    // Four sub-features with three items each, plus the one item below, make 13 link-range items
    // per feature. Over 50 features that is 650 items, each with four ranges.
    feature.subFeatures0 = listOf<dt::DT_parkingSubFeatureList_struct>({sub, sub, sub, sub});
    feature.linkRangeItems1 = listOf<dt::DT_parkingLinkRangeItemList_struct>({item});
    feature.reference4 = featureReference(0, 9);
    dt::DT_automatedParkingLayer_struct layer;
    layer.header.emplace().fill(0);
    layer.automatedParkingLayer = std::vector<dt::DT_parkingFeature_struct>(50, feature);
    layer.layerInfo = testdata::layerInfo({testdata::referenceBase(1, 2, 3)});
    return testdata::encodeSample(std::vector{layer});
}

void BM_DecodeParkingLayer(benchmark::State& state)
{
    const auto payload = parkingPayload();
    for (auto _ : state) {
        auto sample = tlv::decodeVector<dt::DT_automatedParkingLayer_struct>(payload);
        benchmark::DoNotOptimize(sample.data());
    }
    // The rate counts features, not sub-features or items, so it is not comparable with the links
    // per second of the other benchmarks.
    report(state, payload.size(), 50);  // items: features
}
BENCHMARK(BM_DecodeParkingLayer);

}  // namespace
