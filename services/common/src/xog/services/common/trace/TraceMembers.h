// The JSON form of decoded service data for the received-sample traces: per member of a type's
// table its wire type, data ID and value (null when absent), numbered from 1 on every level.
#pragma once

#include "xog/services/common/tlv/TlvKinds.h"
#include "xog/services/common/tlv/TlvLayout.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <type_traits>

namespace xog::services::common::trace {

/// The value under construction at one level and the number of its next member.
struct TraceContext {
    nlohmann::json value;
    std::uint64_t counter = 1;
};

template <typename S>
void traceMembers(TraceContext& context, const S& value);

namespace detail {

template <typename T>
nlohmann::json scalar(const T& value)
{
    if constexpr (std::is_same_v<T, bool>) {
        return value;
    } else if constexpr (std::is_enum_v<T>) {
        using U = std::make_unsigned_t<std::underlying_type_t<T>>;
        return static_cast<std::int64_t>(static_cast<U>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<double>(value);
    } else if constexpr (std::is_signed_v<T>) {
        return static_cast<std::int64_t>(value);
    } else {
        return static_cast<std::uint64_t>(value);
    }
}

template <typename T>
nlohmann::json render(const T& value)
{
    tlv::checkKind<T>();
    if constexpr (tlv::isScalar<T>) {
        return scalar(value);
    } else if constexpr (tlv::isString<T>) {
        return value;
    } else if constexpr (tlv::isFixedArray<T> || tlv::isVector<T>) {
        nlohmann::json items = nlohmann::json::array();
        for (const auto& item : value) {
            items.push_back(render(item));
        }
        return items;
    } else {
        TraceContext nested;
        traceMembers(nested, value);
        return std::move(nested.value);
    }
}

}  // namespace detail

/// The three keys of one member: "<n>_1WireType", "<n>_2DataID", "<n>_3optional".
template <typename Opt>
void traceMember(TraceContext& context, const Opt& member, std::uint16_t tag)
{
    const std::string n = std::to_string(context.counter);
    context.value[n + "_1WireType"] = static_cast<int>(tlv::wireType(tag));
    context.value[n + "_2DataID"] = static_cast<unsigned>(tlv::dataId(tag));
    context.value[n + "_3optional"] = member.has_value() ? detail::render(*member) : nlohmann::json();
    ++context.counter;
}

/// Every member of `value` in table order, into `context`.
template <typename S>
void traceMembers(TraceContext& context, const S& value)
{
    const tlv::TagList tags = tlv::getTagList<S>();
    tlv::forEachMember<S>([&](const auto& row, std::size_t position) {
        traceMember(context, value.*(row.pointer), tlv::tagValue(*(tags.begin() + position)));
    });
}

/// One element object per sample, in order.
template <typename S>
nlohmann::json traceVector(const std::vector<S>& samples)
{
    nlohmann::json elements = nlohmann::json::array();
    for (const S& sample : samples) {
        TraceContext context;
        traceMembers(context, sample);
        elements.push_back(std::move(context.value));
    }
    return elements;
}

}  // namespace xog::services::common::trace
