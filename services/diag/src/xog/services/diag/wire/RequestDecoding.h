// Decoders of the method requests of the data identifiers and the diagnostic monitor: the map of
// meta information (plain SOME/IP, big-endian length fields) and the one reason byte.
#pragma once

#include "xog/services/diag/did/DidInterface.h"

#include "vo/dm/types/init_monitor_reason_type.h"

#include <cstddef>
#include <cstdint>

namespace xog::services::diag::wire {

/// The map at the start of the request; bytes after it are ignored. A repeated key keeps its first
/// value. Faults raise std::out_of_range with the reader's texts.
did::MetaInfo decodeMetaInfo(const std::uint8_t* data, std::size_t size);

/// The first byte of the request; an empty one raises std::out_of_range.
vo::dm::types::InitMonitorReasonType decodeInitMonitorReason(const std::uint8_t* data, std::size_t size);

}  // namespace xog::services::diag::wire
