// Fuzz target: a GNSS satellite information payload decoded whole or refused, with its round trip.
#include "xog/services/common/tlv/TlvRoundTrip.h"
#include "xog/services/gnss/datatypes/DT_posGnssSatInfos_struct.h"
#include "xog/services/gnss/proxy/GNSS.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    xog::services::common::tlv::checkRoundTrip<xog::services::gnss::datatypes::DT_posGnssSatInfos_struct>(data, size);
    return 0;
}
