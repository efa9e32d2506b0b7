// Fuzz target: a Positioning `posMapInfo` payload read back by the TLV reader, with its round trip.
#include "xog/services/common/tlv/TlvRoundTrip.h"
#include "xog/services/positioning/datatypes/DT_posMapInfo_struct.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    xog::services::common::tlv::checkRoundTrip<xog::services::positioning::datatypes::DT_posMapInfo_struct>(data,
                                                                                                              size);
    return 0;
}
