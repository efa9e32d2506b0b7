// The provided Positioning service interface in the binding's generated form: the fields
// `posMapInfo` (Get method 0, notifier event 0) and `positions` (Get method 1, notifier event 1).
#pragma once

#include "xog/services/common/event/EventDecoder.h"
#include "xog/services/common/tlv/TlvDeserialize.h"
#include "xog/services/positioning/datatypes/PositioningSerializers.h"

#include "vo/com/cpp_binding/proxy/event.h"
#include "zu/com/runtime/serialized_payload.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <vector>

namespace xog::services::positioning {

namespace detail {

/// A field whose value is a vector of `Element`, notifier at `Index`, getter at `Index`.
template <typename Element, std::uint16_t Index>
struct VectorField {
    using value_type = std::vector<Element>;

    struct Notify {
        using value_type = std::vector<Element>;
        static constexpr std::uint16_t kIndex = Index;

        static std::vector<zu::com::runtime::Serialized_payload> serialize(const std::vector<std::uint8_t>& kinds,
                                                                           const value_type& value)
        {
            return datatypes::serializeFieldValue(kinds, value);
        }
        static void trace(nlohmann::json& data, const value_type& value)
        {
            std::uint64_t counter = 1;
            datatypes::traceFieldValue(counter, data, value);
        }
        /// The receiving side, for a consumer of the service in this process.
        static void event_data_received(vo::com::cpp_binding::proxy::Event<Notify>& event,
                                        const vo::com::cpp_binding::proxy::Received_message& message)
        {
            common::decodeEvent(event, message);
        }
    };

    struct Get {
        using Output = value_type;
        static constexpr std::uint16_t kIndex = Index;
        static Output deserialize_reply(const zu::com::runtime::Serialized_payload& payload)
        {
            return common::tlv::decodeVector<Element>(payload.bytes());
        }
    };
};

}  // namespace detail

struct Positioning {
    static constexpr const char* kName = "xog::services::positioning::Positioning";
    static constexpr std::uint16_t kEventCount = 2;
    static constexpr std::uint16_t kMethodCount = 2;
    /// The interface version of the start-up banner.
    static constexpr const char* kVersion = "v3.0";

    struct posMapInfo : detail::VectorField<datatypes::DT_posMapInfo_struct, 0> {};
    struct positions : detail::VectorField<datatypes::DT_positions_struct, 1> {};
};

}  // namespace xog::services::positioning
