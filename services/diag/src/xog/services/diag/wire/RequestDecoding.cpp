/*
 * Turns the raw bytes of a request into the argument of the call. For the map, a reader takes a
 * 4-byte record length and then key and value strings until the computed end, and finishRecord
 * closes the record. Faults leave as exceptions, which handleCall answers with its failure code.
 */
#include "xog/services/diag/wire/RequestDecoding.h"

#include "xog/services/common/tlv/TlvErrors.h"
#include "xog/services/common/tlv/TlvReader.h"
#include "xog/services/common/tlv/TlvSettings.h"

#include <stdexcept>
#include <string>

namespace xog::services::diag::wire {

namespace {

namespace tlv = xog::services::common::tlv;

constexpr std::size_t kLengthField = 4;

/// A 4-byte byte count, then that many bytes taken as they are; the count is checked against the
/// payload before anything is reserved.
std::string readString(tlv::TlvReader& reader)
{
    const std::uint64_t count = reader.readLengthField(kLengthField, tlv::kSettings);
    if (count > reader.remaining()) {
        throw std::out_of_range(tlv::errors::kReadBeyondEnd);
    }
    std::string text(static_cast<std::size_t>(count), '\0');
    if (count > 0) {
        reader.readBytes(text.size(), reinterpret_cast<std::uint8_t*>(text.data()));
    }
    return text;
}

}  // namespace

did::MetaInfo decodeMetaInfo(const std::uint8_t* data, std::size_t size)
{
    tlv::TlvReader reader(data, size);
    const std::uint64_t length = reader.readLengthField(kLengthField, tlv::kSettings);
    const std::size_t start = reader.offset();
    const std::size_t end = reader.endPosition(start, length);
    did::MetaInfo map;
    // The end is tested only between entries, so an entry may run past it. With length 4 before a
    // 10-byte entry the end is 8 but the reader stops at 14, and finishRecord raises.
    while (reader.offset() < end) {
        std::string key = readString(reader);
        std::string value = readString(reader);
        // emplace leaves an existing key alone, which is what makes the first value win.
        map.emplace(std::move(key), std::move(value));
    }
    tlv::finishRecord(reader, start, length);
    return map;
}

vo::dm::types::InitMonitorReasonType decodeInitMonitorReason(const std::uint8_t* data, std::size_t size)
{
    // Must come before data[0], since data may be null when the size is 0.
    if (size == 0) {
        throw std::out_of_range(tlv::errors::kReadBeyondEnd);
    }
    return static_cast<vo::dm::types::InitMonitorReasonType>(data[0]);
}

}  // namespace xog::services::diag::wire
