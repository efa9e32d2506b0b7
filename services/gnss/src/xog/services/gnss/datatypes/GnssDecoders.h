// The decoders of the GNSS service's three field payloads: a whole vector, or an exception of the
// TLV reader and nothing.
#pragma once

#include "xog/services/gnss/datatypes/DT_posGnssSatInfos_struct.h"
#include "xog/services/gnss/datatypes/DT_positionsQuality_struct.h"
#include "xog/services/gnss/datatypes/DT_positions_struct.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace xog::services::gnss::datatypes {

std::vector<DT_positions_struct> decodePositions(const std::uint8_t* data, std::size_t size);
std::vector<DT_positionsQuality_struct> decodePositionsQuality(const std::uint8_t* data, std::size_t size);
std::vector<DT_posGnssSatInfos_struct> decodePosGnssSatInfos(const std::uint8_t* data, std::size_t size);

}  // namespace xog::services::gnss::datatypes
