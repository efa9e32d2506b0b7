// The decoders of the time master's two field payloads: a whole vector, or an exception of the
// TLV reader and nothing.
#pragma once

#include "xog/services/time/datatypes/DT_timeSettings_struct.h"
#include "xog/services/time/datatypes/DT_times_struct.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace xog::services::time::datatypes {

std::vector<DT_times_struct> decodeTimes(const std::uint8_t* data, std::size_t size);
std::vector<DT_timeSettings_struct> decodeTimeSettings(const std::uint8_t* data, std::size_t size);

}  // namespace xog::services::time::datatypes
