// The result of both methods of the service: four numbers, the raw data of the identifier asked
// for and its status (0 = the data are valid).
#pragma once

#include <cstdint>
#include <vector>

namespace xog::services::diagnosticdatadistribution::datatypes {

struct DiagnosticDataResult {
    std::uint32_t member1 = 0;
    std::uint32_t member2 = 0;
    std::uint64_t member3 = 0;
    std::uint32_t member4 = 0;
    std::vector<std::uint8_t> rawData;
    std::uint32_t status = 0;

    bool operator==(const DiagnosticDataResult& o) const
    {
        return member1 == o.member1 && member2 == o.member2 && member3 == o.member3 && member4 == o.member4 &&
               rawData == o.rawData && status == o.status;
    }
};

}  // namespace xog::services::diagnosticdatadistribution::datatypes
