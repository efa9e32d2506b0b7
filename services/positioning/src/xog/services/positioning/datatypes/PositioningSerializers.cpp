/*
 * Binds the generic TLV and trace templates to the two record types, so that callers need only the
 * plain overloads of the header. Sizes, tags and members go straight to the TLV library, while
 * field values and traces pass through three local templates that serve both types. No state is
 * kept between calls: the output buffer, the JSON object and the trace counter belong to the
 * caller and are changed in place.
 */
#include "xog/services/positioning/datatypes/PositioningSerializers.h"

#include "xog/services/common/trace/TraceMembers.h"

#include <string>

namespace xog::services::positioning::datatypes {

namespace {

namespace tlv = common::tlv;

// Encodes the whole vector again for each matching kind, so kinds {0, 0} give two equal payloads
// and {1} gives none. An empty vector still gives a payload, made of a zero array length.
template <typename S>
std::vector<zu::com::runtime::Serialized_payload> payloadsOf(const std::vector<std::uint8_t>& kinds,
                                                             const std::vector<S>& value)
{
    std::vector<zu::com::runtime::Serialized_payload> payloads;
    for (const std::uint8_t kind : kinds) {
        if (kind == kSomeIpKind) {
            payloads.emplace_back(tlv::encodeVector(value, tlv::PayloadKind::Notification));
        }
    }
    return payloads;
}

// Lends the caller's object and counter to a trace context and writes both back afterwards.
// Without the write-back the caller would lose the keys and go on with an old number.
template <typename S>
void traceOne(nlohmann::json& object, std::uint64_t& counter, const S& value)
{
    common::trace::TraceContext context;
    // The JSON tree is moved in and out again to avoid copying it.
    context.value = std::move(object);
    context.counter = counter;
    common::trace::traceMembers(context, value);
    object = std::move(context.value);
    counter = context.counter;
}

template <typename S>
void traceVectorOf(std::uint64_t& counter, nlohmann::json& data, const std::vector<S>& value)
{
    nlohmann::json elements = nlohmann::json::array();
    for (const S& element : value) {
        nlohmann::json object = nlohmann::json::object();
        // Starts again at 1 for each element, independent of the outer counter, so the same member
        // has the same key in every element.
        std::uint64_t memberCounter = 1;
        traceOne(object, memberCounter, element);
        elements.push_back(std::move(object));
    }
    // The key uses the counter before it is raised: 1 gives "1_vector" and leaves 2 for the next
    // value.
    data[std::to_string(counter) + "_vector"] = std::move(elements);
    ++counter;
}

}  // namespace

tlv::TagList positionsTagTable() { return tlv::getTagList<DT_positions_struct>(); }
tlv::TagList posMapInfoTagTable() { return tlv::getTagList<DT_posMapInfo_struct>(); }

std::size_t computeSerializedSize(const DT_positions_struct& value, const tlv::SerializationSettings& settings)
{
    return tlv::structSize(value, settings);
}
std::size_t computeSerializedSize(const DT_posMapInfo_struct& value, const tlv::SerializationSettings& settings)
{
    return tlv::structSize(value, settings);
}

void serializeMembers(const DT_positions_struct& value, tlv::Bytes& out, const tlv::SerializationSettings& settings)
{
    tlv::writeStruct(value, out, settings);
}
void serializeMembers(const DT_posMapInfo_struct& value, tlv::Bytes& out, const tlv::SerializationSettings& settings)
{
    tlv::writeStruct(value, out, settings);
}

std::vector<zu::com::runtime::Serialized_payload> serializeFieldValue(const std::vector<std::uint8_t>& kinds,
                                                                      const Positions& value)
{
    return payloadsOf(kinds, value);
}
std::vector<zu::com::runtime::Serialized_payload> serializeFieldValue(const std::vector<std::uint8_t>& kinds,
                                                                      const PosMapInfos& value)
{
    return payloadsOf(kinds, value);
}

void traceStruct(nlohmann::json& object, std::uint64_t& counter, const DT_positions_struct& value)
{
    traceOne(object, counter, value);
}
void traceStruct(nlohmann::json& object, std::uint64_t& counter, const DT_posMapInfo_struct& value)
{
    traceOne(object, counter, value);
}

void traceFieldValue(std::uint64_t& counter, nlohmann::json& data, const Positions& value)
{
    traceVectorOf(counter, data, value);
}
void traceFieldValue(std::uint64_t& counter, nlohmann::json& data, const PosMapInfos& value)
{
    traceVectorOf(counter, data, value);
}

}  // namespace xog::services::positioning::datatypes
