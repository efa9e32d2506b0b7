// Decoding cost of a positions payload of 10 records with all 44 members present.
#include "xog/services/gnss/datatypes/GnssDecoders.h"

#include "xog/services/common/tlv/TlvSerialize.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using xog::services::gnss::datatypes::DT_positions_struct;
using xog::services::gnss::datatypes::PositionType;
using xog::services::gnss::datatypes::ValueType;
namespace tlv = xog::services::common::tlv;

// Sets every member, since one left empty would be missing from the payload. A member added to the
// struct has to be set here too, or the benchmark no longer measures full records.
DT_positions_struct full(std::uint32_t i)
{
    DT_positions_struct p;
    const float f = 0.5f * static_cast<float>(i);
    const ValueType v = ValueType::PhysicalValue;
    p.positionType = PositionType::Gnss;
    p.messageCounter = i;
    p.latitude = 48.1 + i;
    p.latitudeValueType = v;
    p.longitude = 11.5 + i;
    p.longitudeValueType = v;
    // The chained assignments work because these members share one type; gnssValue38 is an integer
    // and is set on its own below.
    p.altitudeMeanSeaLevel = p.altitudeWGS84 = p.yawAngle = p.gnssValue12 = p.speed2D = f;
    p.velocityNorth = p.velocityEast = p.velocityUp = p.gnssValue22 = p.gnssValue24 = p.gnssValue26 = f;
    p.horizontalAccuracy = p.verticalAccuracy = p.gnssValue32 = p.gnssValue34 = p.gnssValue36 = f;
    p.altitudeMeanSeaLevelValueType = p.altitudeWGS84ValueType = p.yawAngleValueType = p.gnssValue12ValueType = v;
    p.speed2DValueType = p.velocityNorthValueType = p.velocityEastValueType = p.velocityUpValueType = v;
    p.gnssValue22ValueType = p.gnssValue24ValueType = p.gnssValue26ValueType = p.horizontalAccuracyValueType = v;
    p.verticalAccuracyValueType = p.gnssValue32ValueType = p.gnssValue34ValueType = p.gnssValue36ValueType = v;
    p.gnssValue38 = i;
    p.gnssValue38ValueType = v;
    p.preciseLocalTimeSeconds = 1700000000u + i;
    p.preciseLocalTimeSecondsValueType = v;
    p.preciseLocalTimeNanoseconds = 1000u * i;
    p.preciseLocalTimeNanosecondsValueType = v;
    return p;
}

void BM_DecodePositions10Full(benchmark::State& state)
{
    std::vector<DT_positions_struct> records;
    for (std::uint32_t i = 0; i < 10; ++i) {
        records.push_back(full(i));
    }
    // Encoded once, outside the timed loop, so only decoding is measured. A record has 2 members
    // of 10 bytes and 42 of 6, tags included, which makes 272; with its 4-byte length it is 276,
    // and ten of them plus the array length give 2764 bytes.
    const tlv::Bytes payload = tlv::encodeVector(records);
    for (auto _ : state) {
        auto decoded = xog::services::gnss::datatypes::decodePositions(payload.data(), payload.size());
        // Keeps the compiler from dropping the decoding because its result is unused.
        benchmark::DoNotOptimize(decoded.data());
    }
    // The library expects the total over the whole run, hence the product with the iteration
    // count; it derives the rate itself.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records.size()));
    state.counters["payload_bytes"] = static_cast<double>(payload.size());
}
BENCHMARK(BM_DecodePositions10Full);

}  // namespace
