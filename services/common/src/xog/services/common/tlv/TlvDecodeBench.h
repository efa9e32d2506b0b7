// The benchmark body of a field decoder: a notification of `count` copies of one record,
// decoded whole per iteration; the rate counts decoded records.
#pragma once

#include "xog/services/common/tlv/TlvDeserialize.h"
#include "xog/services/common/tlv/TlvSerialize.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

namespace xog::services::common::tlv {

template <typename S> void benchDecode(benchmark::State& state, const S& record)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    const Bytes payload = encodeVector(std::vector<S>(count, record));
    for (auto _ : state) {
        auto decoded = decodeVector<S>(payload);
        benchmark::DoNotOptimize(decoded.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}

}  // namespace xog::services::common::tlv
