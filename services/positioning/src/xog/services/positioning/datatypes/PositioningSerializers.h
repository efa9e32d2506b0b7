// The writers of the Positioning service's two record types: tag lists, member sizes, members, the
// field payloads of a notification or Get response, and the debug trace of a sent value.
#pragma once

#include "xog/services/common/tlv/TlvSerialize.h"
#include "xog/services/common/tlv/TlvTag.h"
#include "xog/services/positioning/datatypes/DT_posMapInfo_struct.h"
#include "xog/services/positioning/datatypes/DT_positions_struct.h"

#include "zu/com/runtime/serialized_payload.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace xog::services::positioning::datatypes {

using Positions = std::vector<DT_positions_struct>;
using PosMapInfos = std::vector<DT_posMapInfo_struct>;

/// The serialisation kind of SOME/IP payloads; other kinds produce nothing.
inline constexpr std::uint8_t kSomeIpKind = 0;

/// The 36 tags of `DT_positions_struct` in data-ID order, in wire byte order.
common::tlv::TagList positionsTagTable();
/// The 29 tags of `DT_posMapInfo_struct`.
common::tlv::TagList posMapInfoTagTable();

/// Bytes of the present members (tags and values), without the struct's own length field.
std::size_t computeSerializedSize(const DT_positions_struct& value,
                                  const common::tlv::SerializationSettings& settings = common::tlv::kSettings);
std::size_t computeSerializedSize(const DT_posMapInfo_struct& value,
                                  const common::tlv::SerializationSettings& settings = common::tlv::kSettings);

/// Appends the present members in data-ID order.
void serializeMembers(const DT_positions_struct& value, common::tlv::Bytes& out,
                      const common::tlv::SerializationSettings& settings = common::tlv::kSettings);
void serializeMembers(const DT_posMapInfo_struct& value, common::tlv::Bytes& out,
                      const common::tlv::SerializationSettings& settings = common::tlv::kSettings);

/// One payload per kind 0 of `kinds`, in list order: the array length, then per element its
/// length and members. A length beyond 32 bits raises std::overflow_error.
std::vector<zu::com::runtime::Serialized_payload> serializeFieldValue(const std::vector<std::uint8_t>& kinds,
                                                                      const Positions& value);
std::vector<zu::com::runtime::Serialized_payload> serializeFieldValue(const std::vector<std::uint8_t>& kinds,
                                                                      const PosMapInfos& value);

/// The three keys of every member, present or not, numbered from `counter` (1 for an element).
void traceStruct(nlohmann::json& object, std::uint64_t& counter, const DT_positions_struct& value);
void traceStruct(nlohmann::json& object, std::uint64_t& counter, const DT_posMapInfo_struct& value);

/// Adds "<counter>_vector" with one object per element to `data` ("2_data"), then counts on.
void traceFieldValue(std::uint64_t& counter, nlohmann::json& data, const Positions& value);
void traceFieldValue(std::uint64_t& counter, nlohmann::json& data, const PosMapInfos& value);

}  // namespace xog::services::positioning::datatypes
