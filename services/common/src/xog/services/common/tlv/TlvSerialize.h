// The SOME/IP TLV writer over a type's member table: a size pass, then the present members in
// table order, each as tag, length field (wire types 4 to 7) and value; and a field payload (a
// vector of structs) for a notification or a Get response.
#pragma once

#include "xog/services/common/tlv/TlvKinds.h"
#include "xog/services/common/tlv/TlvLayout.h"
#include "xog/services/common/tlv/TlvReader.h"
#include "xog/services/common/tlv/TlvSettings.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace xog::services::common::tlv {

using Bytes = std::vector<std::uint8_t>;

/// What a field payload answers: a notification, or a Get response (which checks the settings).
enum class PayloadKind { Notification, GetResponse };

/// Writes `value` in a length field of `size` bytes (0 writes nothing).
void writeLengthField(std::size_t size, std::uint64_t value, Bytes& out, const SerializationSettings& settings);
/// Writes an unsigned number of `width` bytes in the settings' byte order.
void writeUnsigned(std::size_t width, std::uint64_t value, Bytes& out, const SerializationSettings& settings);
/// A Get response refuses settings whose array length field has size 0.
void checkVectorLengthField(const SerializationSettings& settings);

template <typename S>
std::size_t structSize(const S& value, const SerializationSettings& settings);
template <typename S>
void writeStruct(const S& value, Bytes& out, const SerializationSettings& settings);

namespace detail {

template <typename T>
std::uint64_t scalarBits(const T& value)
{
    if constexpr (std::is_same_v<T, bool>) {
        return value ? 1u : 0u;
    } else if constexpr (std::is_enum_v<T>) {
        using U = std::make_unsigned_t<std::underlying_type_t<T>>;
        return static_cast<U>(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
        Bits bits;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    } else {
        return static_cast<std::make_unsigned_t<T>>(value);
    }
}

/// Bytes of a value without its tag and length field.
template <typename T>
std::size_t valueSize(const T& value, const SerializationSettings& settings)
{
    checkKind<T>();
    if constexpr (isScalar<T>) {
        return scalarWidth<T>();
    } else if constexpr (isFixedArray<T>) {
        return value.size() * scalarWidth<typename T::value_type>();
    } else if constexpr (isString<T>) {
        return value.size();
    } else if constexpr (isVector<T>) {
        using E = typename T::value_type;
        if constexpr (isStruct<E>) {
            std::size_t size = 0;
            for (const E& element : value) {
                size += 4 + structSize(element, settings);
            }
            return size;
        } else {
            return value.size() * scalarWidth<E>();
        }
    } else {
        return structSize(value, settings);
    }
}

template <typename S>
void writeStructElement(const S& element, Bytes& out, const SerializationSettings& settings)
{
    writeLengthField(4, structSize(element, settings), out, settings);
    writeStruct(element, out, settings);
}

template <typename T>
void writeValue(const T& value, Bytes& out, const SerializationSettings& settings)
{
    if constexpr (isScalar<T>) {
        writeUnsigned(scalarWidth<T>(), scalarBits(value), out, settings);
    } else if constexpr (isFixedArray<T>) {
        for (const auto& item : value) {
            writeValue(item, out, settings);
        }
    } else if constexpr (isString<T>) {
        out.insert(out.end(), value.begin(), value.end());
    } else if constexpr (isVector<T>) {
        for (const auto& element : value) {
            if constexpr (isStruct<typename T::value_type>) {
                writeStructElement(element, out, settings);
            } else {
                writeValue(element, out, settings);
            }
        }
    } else {
        writeStruct(value, out, settings);
    }
}

}  // namespace detail

/// The bytes of the present members of `value`: tags, length fields and values.
template <typename S>
std::size_t structSize(const S& value, const SerializationSettings& settings)
{
    std::size_t size = 0;
    forEachMember<S>([&](const auto& row, std::size_t) {
        const auto& member = value.*(row.pointer);
        if (member.has_value()) {
            size += 2 + TlvReader::lengthFieldSize(wireType(row.tag), settings) + detail::valueSize(*member, settings);
        }
    });
    return size;
}

/// The present members of `value` in table order.
template <typename S>
void writeStruct(const S& value, Bytes& out, const SerializationSettings& settings)
{
    const TagList tags = getTagList<S>();
    forEachMember<S>([&](const auto& row, std::size_t position) {
        const auto& member = value.*(row.pointer);
        if (!member.has_value()) {
            return;
        }
        const Tag& t = *(tags.begin() + position);
        out.insert(out.end(), t.begin(), t.end());
        writeLengthField(TlvReader::lengthFieldSize(wireType(t), settings), detail::valueSize(*member, settings), out,
                         settings);
        detail::writeValue(*member, out, settings);
    });
}

/// A field payload of `elements`: the array length, then per element its struct length and members.
template <typename S>
Bytes encodeVector(const std::vector<S>& elements, PayloadKind kind = PayloadKind::Notification,
                   const SerializationSettings& settings = kSettings)
{
    Bytes out;
    const std::size_t length = detail::valueSize(elements, settings);
    writeLengthField(4, length, out, settings);
    if (kind == PayloadKind::GetResponse) {
        checkVectorLengthField(settings);
    }
    out.reserve(4 + length);
    detail::writeValue(elements, out, settings);
    return out;
}

}  // namespace xog::services::common::tlv
