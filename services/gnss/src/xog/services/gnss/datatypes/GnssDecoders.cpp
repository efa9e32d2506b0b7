/*
 * Turns the raw bytes of each field into a vector of records by passing them to the shared TLV
 * reader, with the element type selecting the member table. No state is kept between calls, and
 * the reader's exceptions reach the caller.
 */
#include "xog/services/gnss/datatypes/GnssDecoders.h"

#include "xog/services/common/tlv/TlvDeserialize.h"

namespace xog::services::gnss::datatypes {

namespace tlv = common::tlv;

std::vector<DT_positions_struct> decodePositions(const std::uint8_t* data, std::size_t size)
{
    return tlv::decodeVector<DT_positions_struct>(data, size);
}

std::vector<DT_positionsQuality_struct> decodePositionsQuality(const std::uint8_t* data, std::size_t size)
{
    return tlv::decodeVector<DT_positionsQuality_struct>(data, size);
}

std::vector<DT_posGnssSatInfos_struct> decodePosGnssSatInfos(const std::uint8_t* data, std::size_t size)
{
    return tlv::decodeVector<DT_posGnssSatInfos_struct>(data, size);
}

}  // namespace xog::services::gnss::datatypes
