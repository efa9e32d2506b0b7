// The argument of `getDiagnosticDataValues`: the data identifiers asked for.
#pragma once

#include <cstdint>
#include <vector>

namespace xog::services::diagnosticdatadistribution::datatypes {

struct DT_ListOfIds {
    std::vector<std::uint64_t> ids;
};

}  // namespace xog::services::diagnosticdatadistribution::datatypes
