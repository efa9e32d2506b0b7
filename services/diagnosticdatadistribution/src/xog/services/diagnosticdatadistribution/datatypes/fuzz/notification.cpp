// Fuzz target: a payload decoded as a `dataValuesHash` notification; what decodes is written
// again and reads back to the same bytes.
#include "xog/services/diagnosticdatadistribution/DiagnosticDataDistribution.h"
#include "xog/services/diagnosticdatadistribution/datatypes/DT_dataValuesHash_struct.h"

#include "xog/services/common/tlv/TlvRoundTrip.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using xog::services::diagnosticdatadistribution::datatypes::DT_dataValuesHash_struct;
    xog::services::common::tlv::checkRoundTrip<DT_dataValuesHash_struct>(data, size);
    return 0;
}
