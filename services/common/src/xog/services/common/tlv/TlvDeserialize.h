// The SOME/IP TLV reader over a type's member table: members in table order by the tag step,
// values by their declared kind, every struct, member and array checked against its length, and
// a field payload (a vector of structs) decoded whole or not at all.
#pragma once

#include "xog/services/common/tlv/TlvErrors.h"
#include "xog/services/common/tlv/TlvKinds.h"
#include "xog/services/common/tlv/TlvLayout.h"
#include "xog/services/common/tlv/TlvReader.h"
#include "xog/services/common/tlv/TlvSettings.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace xog::services::common::tlv {

template <typename S>
void readStructBody(TlvReader& reader, S& value, const SerializationSettings& settings, std::size_t end);

namespace detail {

template <typename T>
void readScalar(TlvReader& reader, T& value, const SerializationSettings& settings)
{
    if constexpr (std::is_same_v<T, bool>) {
        value = (reader.readUnsigned(1, settings) & 0x1u) != 0;
    } else if constexpr (std::is_enum_v<T>) {
        using U = std::underlying_type_t<T>;
        value = static_cast<T>(static_cast<U>(reader.readUnsigned(sizeof(U), settings)));
    } else if constexpr (std::is_floating_point_v<T>) {
        using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
        static_assert(sizeof(Bits) == sizeof(T));
        const auto bits = static_cast<Bits>(reader.readUnsigned(sizeof(T), settings));
        std::memcpy(&value, &bits, sizeof value);
    } else {
        value = static_cast<T>(reader.readUnsigned(sizeof(T), settings));
    }
}

/// A struct element of an array: its 4-byte struct length, then its members up to that length.
template <typename S>
void readStructElement(TlvReader& reader, S& element, const SerializationSettings& settings)
{
    const std::uint64_t length = reader.readLengthField(4, settings);
    const std::size_t start = reader.offset();
    const std::size_t end = reader.endPosition(start, length);
    readStructBody(reader, element, settings, end);
    finishRecord(reader, start, length);
}

/// Elements until the array's end; each element's memory is charged before it is read.
template <typename T>
void readElements(TlvReader& reader, std::vector<T>& elements, const SerializationSettings& settings,
                  std::size_t end)
{
    while (reader.offset() < end) {
        reader.charge(sizeof(T));
        elements.emplace_back();
        if constexpr (isStruct<T>) {
            readStructElement(reader, elements.back(), settings);
        } else {
            readScalar(reader, elements.back(), settings);
        }
    }
}

/// The value of a found member of `length` bytes at the cursor.
template <typename T>
void readValue(TlvReader& reader, T& value, const SerializationSettings& settings, std::uint64_t length)
{
    checkKind<T>();
    if constexpr (isScalar<T>) {
        readScalar(reader, value, settings);
    } else if constexpr (isFixedArray<T>) {
        for (auto& item : value) {
            readScalar(reader, item, settings);
        }
    } else if constexpr (isString<T>) {
        if (length > reader.remaining()) {
            throw std::out_of_range(errors::kReadBeyondEnd);
        }
        const auto count = static_cast<std::size_t>(length);
        reader.charge(count);
        value.resize(count);
        reader.readBytes(count, reinterpret_cast<std::uint8_t*>(value.data()));
    } else if constexpr (isVector<T>) {
        readElements(reader, value, settings, reader.endPosition(reader.offset(), length));
    } else {
        readStructBody(reader, value, settings, reader.endPosition(reader.offset(), length));
    }
}

}  // namespace detail

/// Reads one optional member: absent leaves it as it is; found stores the value.
template <typename Opt>
void readMember(TlvReader& reader, Opt& member, const Tag& expected, TagList tags,
                const SerializationSettings& settings, std::size_t structEnd)
{
    TagResult result = reader.readTag(expected, tags, settings, structEnd);
    while (result.outcome == TagOutcome::Skipped) {
        result = reader.readTag(expected, tags, settings, structEnd);
    }
    if (result.outcome == TagOutcome::Absent) {
        return;
    }
    const std::size_t start = reader.offset();
    ValueOf<Opt> value{};
    detail::readValue(reader, value, settings, result.length);
    member = std::move(value);
    finishRecord(reader, start, result.length);
}

/// Reads the members of `value` in table order, bounded by the struct's end offset.
template <typename S>
void readStructBody(TlvReader& reader, S& value, const SerializationSettings& settings, std::size_t end)
{
    const TagList tags = getTagList<S>();
    forEachMember<S>([&](const auto& row, std::size_t position) {
        readMember(reader, value.*(row.pointer), *(tags.begin() + position), tags, settings, end);
    });
}

/// A field payload: the 4-byte array length, then per element its 4-byte struct length and
/// members. Bytes after the array are ignored; any error raises and yields nothing.
template <typename S>
std::vector<S> decodeVector(const std::uint8_t* data, std::size_t size,
                            const SerializationSettings& settings = kSettings)
{
    TlvReader reader(data, size);
    const std::uint64_t length = reader.readLengthField(4, settings);
    const std::size_t start = reader.offset();
    std::vector<S> result;
    detail::readElements(reader, result, settings, reader.endPosition(start, length));
    finishRecord(reader, start, length);
    return result;
}

template <typename S>
std::vector<S> decodeVector(const std::vector<std::uint8_t>& payload,
                            const SerializationSettings& settings = kSettings)
{
    return decodeVector<S>(payload.data(), payload.size(), settings);
}

}  // namespace xog::services::common::tlv
