// Fuzz target: a time-master times payload decoded whole or refused, with its round trip.
#include "xog/services/common/tlv/TlvRoundTrip.h"
#include "xog/services/time/datatypes/DT_times_struct.h"
#include "xog/services/time/proxy/Time.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    xog::services::common::tlv::checkRoundTrip<xog::services::time::datatypes::DT_times_struct>(data, size);
    return 0;
}
