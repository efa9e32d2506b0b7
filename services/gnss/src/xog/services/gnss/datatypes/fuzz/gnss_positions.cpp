// Fuzz target: a GNSS positions payload decoded whole or refused, with its round trip.
#include "xog/services/common/tlv/TlvRoundTrip.h"
#include "xog/services/gnss/datatypes/DT_positions_struct.h"
#include "xog/services/gnss/proxy/GNSS.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    xog::services::common::tlv::checkRoundTrip<xog::services::gnss::datatypes::DT_positions_struct>(data, size);
    return 0;
}
