// The record of the codec benchmarks: twenty members as a GNSS-like record has them (floats,
// companions, counters and flags), with its member table and a record of all members set.
#pragma once

#include "xog/services/common/tlv/TlvLayout.h"
#include "xog/services/common/tlv/TlvTag.h"

#include <cstdint>
#include <optional>

namespace xog::services::common::tlv {

struct BenchSample {
    std::optional<std::uint32_t> m0, m1, m3, m5, m7, m9, m11, m13, m15, m17, m19;
    std::optional<double> m2, m4;
    std::optional<float> m6, m8, m10, m12, m14;
    std::optional<bool> m16, m18;
};

constexpr auto tlvLayout(Layout<BenchSample>)
{
    using S = BenchSample;
    return members(
        member(&S::m0, tag(2, 0)), member(&S::m1, tag(2, 1)), member(&S::m2, tag(3, 2)),
        member(&S::m3, tag(2, 3)), member(&S::m4, tag(3, 4)), member(&S::m5, tag(2, 5)),
        member(&S::m6, tag(2, 6)), member(&S::m7, tag(2, 7)), member(&S::m8, tag(2, 8)),
        member(&S::m9, tag(2, 9)), member(&S::m10, tag(2, 10)), member(&S::m11, tag(2, 11)),
        member(&S::m12, tag(2, 12)), member(&S::m13, tag(2, 13)), member(&S::m14, tag(2, 14)),
        member(&S::m15, tag(2, 15)), member(&S::m16, tag(0, 16)), member(&S::m17, tag(2, 17)),
        member(&S::m18, tag(0, 18)), member(&S::m19, tag(2, 19)));
}

/// Every member set, the counters to `i`.
inline BenchSample fullBenchSample(std::uint32_t i)
{
    BenchSample s;
    s.m0 = s.m1 = s.m3 = s.m5 = s.m7 = s.m9 = s.m11 = s.m13 = s.m15 = s.m17 = s.m19 = i;
    s.m2 = 48.1 + i;
    s.m4 = 11.5 + i;
    s.m6 = s.m8 = s.m10 = s.m12 = s.m14 = 0.5f * static_cast<float>(i);
    s.m16 = true;
    s.m18 = false;
    return s;
}

}  // namespace xog::services::common::tlv
