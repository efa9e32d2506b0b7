/*
 * Binds the generic TLV vector decoder to the two time record types, so that callers need only
 * plain functions taking a pointer and a byte count.
 */
#include "xog/services/time/datatypes/TimeDecoders.h"

#include "xog/services/common/tlv/TlvDeserialize.h"

namespace xog::services::time::datatypes {

namespace tlv = common::tlv;

std::vector<DT_times_struct> decodeTimes(const std::uint8_t* data, std::size_t size)
{
    return tlv::decodeVector<DT_times_struct>(data, size);
}

std::vector<DT_timeSettings_struct> decodeTimeSettings(const std::uint8_t* data, std::size_t size)
{
    return tlv::decodeVector<DT_timeSettings_struct>(data, size);
}

}  // namespace xog::services::time::datatypes
