// The plain SOME/IP form (no TLV tags) of the two methods: their requests and their reply.
#pragma once

#include "xog/services/diagnosticdatadistribution/datatypes/DT_ListOfIds.h"
#include "xog/services/diagnosticdatadistribution/datatypes/DiagnosticDataResult.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace xog::services::diagnosticdatadistribution::datatypes {

/// The request of `getDiagnosticData`: the two arguments.
void serializeDiagnosticDataRequest(std::vector<std::uint8_t>& out, std::uint32_t first, std::uint32_t second);
/// The request of `getDiagnosticDataValues`: the first argument, then the list as a struct of
/// one array; a length beyond its 4-byte field raises an overflow error.
void serializeDiagnosticDataValuesRequest(std::vector<std::uint8_t>& out, std::uint32_t first,
                                          const DT_ListOfIds& list);
/// The reply of return code 0 of either method: the result struct with its length field, as
/// decodeDiagnosticDataReply reads it; a length beyond its 4-byte field raises an overflow error.
void serializeDiagnosticDataReply(std::vector<std::uint8_t>& out, const DiagnosticDataResult& result);
/// A reply of return code 0 of either method; any fault raises with the reader's texts.
DiagnosticDataResult decodeDiagnosticDataReply(const std::uint8_t* data, std::size_t size);

}  // namespace xog::services::diagnosticdatadistribution::datatypes
