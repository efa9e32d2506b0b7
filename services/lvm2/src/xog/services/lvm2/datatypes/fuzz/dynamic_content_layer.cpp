// Fuzz target: a payload decoded as a sample of the Lvm2 field `dynamicContentLayer`; what decodes is written
// again and reads back to the same bytes.
#include "xog/services/lvm2/Lvm2.h"

#include "xog/services/common/tlv/TlvRoundTrip.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    xog::services::common::tlv::checkRoundTrip<xog::services::lvm2::datatypes::DT_dynamicContentLayer_struct>(data, size);
    return 0;
}
