/*
 * Turns the arguments of both requests and the shared reply struct into untagged bytes, and reads
 * the reply back. The reply layout is spelled out twice, once in the writer and once in the
 * decoder, so order and widths must change in both together. Every number and length passes
 * through tlv::kSettings, which keeps the two sides in one form.
 */
#include "xog/services/diagnosticdatadistribution/datatypes/MethodWire.h"

#include "xog/services/common/tlv/TlvReader.h"
#include "xog/services/common/tlv/TlvSerialize.h"
#include "xog/services/common/tlv/TlvSettings.h"

#include <utility>

namespace xog::services::diagnosticdatadistribution::datatypes {

namespace {

namespace tlv = xog::services::common::tlv;

constexpr std::size_t kLengthField = 4;
// Serves both as the width written per id and as the factor in the array length; the two must
// agree.
constexpr std::size_t kIdWidth = 8;

}  // namespace

void serializeDiagnosticDataRequest(std::vector<std::uint8_t>& out, std::uint32_t first, std::uint32_t second)
{
    // The writes below append, so a reused buffer has to be emptied first.
    out.clear();
    tlv::writeUnsigned(4, first, out, tlv::kSettings);
    tlv::writeUnsigned(4, second, out, tlv::kSettings);
}

void serializeDiagnosticDataValuesRequest(std::vector<std::uint8_t>& out, std::uint32_t first,
                                          const DT_ListOfIds& list)
{
    const std::uint64_t array = std::uint64_t{list.ids.size()} * kIdWidth;  // a vector holds < 2^61 ids
    std::vector<std::uint8_t> bytes;
    tlv::writeUnsigned(4, first, bytes, tlv::kSettings);
    // The outer length covers the inner length field too: two ids give 16 bytes of array and 20
    // here, an empty list 0 and 4. An oversized list raises here, before the reserve below.
    tlv::writeLengthField(kLengthField, array + kLengthField, bytes, tlv::kSettings);
    tlv::writeLengthField(kLengthField, array, bytes, tlv::kSettings);
    bytes.reserve(bytes.size() + static_cast<std::size_t>(array));
    for (const std::uint64_t id : list.ids) {
        tlv::writeUnsigned(kIdWidth, id, bytes, tlv::kSettings);
    }
    // Assigned last, so a length error leaves the caller's buffer as it was.
    out = std::move(bytes);
}

void serializeDiagnosticDataReply(std::vector<std::uint8_t>& out, const DiagnosticDataResult& result)
{
    std::vector<std::uint8_t> body;
    tlv::writeUnsigned(4, result.member1, body, tlv::kSettings);
    tlv::writeUnsigned(4, result.member2, body, tlv::kSettings);
    tlv::writeUnsigned(8, result.member3, body, tlv::kSettings);
    tlv::writeUnsigned(4, result.member4, body, tlv::kSettings);
    tlv::writeLengthField(kLengthField, result.rawData.size(), body, tlv::kSettings);
    body.insert(body.end(), result.rawData.begin(), result.rawData.end());
    tlv::writeUnsigned(4, result.status, body, tlv::kSettings);
    std::vector<std::uint8_t> bytes;
    // The struct length is known only once the body is built: 28 bytes plus the raw data, itself
    // not counted.
    tlv::writeLengthField(kLengthField, body.size(), bytes, tlv::kSettings);
    bytes.insert(bytes.end(), body.begin(), body.end());
    out = std::move(bytes);
}

DiagnosticDataResult decodeDiagnosticDataReply(const std::uint8_t* data, std::size_t size)
{
    tlv::TlvReader reader(data, size);
    const std::uint64_t length = reader.readLengthField(kLengthField, tlv::kSettings);
    const std::size_t start = reader.offset();
    // Called for its check alone: a struct that claims to end past the payload raises before any
    // member is read.
    reader.endPosition(start, length);

    DiagnosticDataResult result;
    result.member1 = static_cast<std::uint32_t>(reader.readUnsigned(4, tlv::kSettings));
    result.member2 = static_cast<std::uint32_t>(reader.readUnsigned(4, tlv::kSettings));
    result.member3 = reader.readUnsigned(8, tlv::kSettings);
    result.member4 = static_cast<std::uint32_t>(reader.readUnsigned(4, tlv::kSettings));

    const std::uint64_t count = reader.readLengthField(kLengthField, tlv::kSettings);
    // Checks the count against the payload before the resize, so a forged length cannot cause a
    // huge allocation.
    const std::size_t end = reader.endPosition(reader.offset(), count);
    result.rawData.resize(end - reader.offset());
    if (!result.rawData.empty()) {
        reader.readBytes(result.rawData.size(), result.rawData.data());
    }

    result.status = static_cast<std::uint32_t>(reader.readUnsigned(4, tlv::kSettings));
    // Compares what was read with the struct length: surplus bytes are skipped, while a length
    // shorter than the members raises.
    tlv::finishRecord(reader, start, length);
    return result;
}

}  // namespace xog::services::diagnosticdatadistribution::datatypes
