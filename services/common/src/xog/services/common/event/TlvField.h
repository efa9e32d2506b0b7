// A field of a required service in the generated form whose value is a vector of one TLV struct
// type: its notifier (decoded by the common event decoder), its getter and, when it has one, its
// setter.
#pragma once

#include "xog/services/common/event/EventDecoder.h"
#include "xog/services/common/tlv/TlvDeserialize.h"
#include "xog/services/common/tlv/TlvSerialize.h"

#include "vo/com/cpp_binding/proxy/event.h"
#include "zu/com/runtime/serialized_payload.h"

#include <cstdint>
#include <vector>

namespace xog::services::common {

/// Notifier at event index `NotifyIndex`, getter at method index `GetIndex`.
template <typename Element, std::uint16_t NotifyIndex, std::uint16_t GetIndex>
struct TlvField {
    using value_type = std::vector<Element>;

    struct Notify {
        using value_type = std::vector<Element>;
        static constexpr std::uint16_t kIndex = NotifyIndex;
        static void event_data_received(vo::com::cpp_binding::proxy::Event<Notify>& event,
                                        const vo::com::cpp_binding::proxy::Received_message& message)
        {
            decodeEvent(event, message);
        }
    };

    struct Get {
        using Output = value_type;
        static constexpr std::uint16_t kIndex = GetIndex;
        static Output deserialize_reply(const zu::com::runtime::Serialized_payload& payload)
        {
            return tlv::decodeVector<Element>(payload.bytes());
        }
    };
};

/// A field that also has a setter, at the method index after its getter.
template <typename Element, std::uint16_t NotifyIndex, std::uint16_t GetIndex>
struct TlvSettableField : TlvField<Element, NotifyIndex, GetIndex> {
    struct Set {
        using Output = std::vector<Element>;
        static constexpr std::uint16_t kIndex = GetIndex + 1;
        static void serialize_request(std::vector<std::uint8_t>& out, const std::vector<Element>& value)
        {
            out = tlv::encodeVector(value, tlv::PayloadKind::Notification);
        }
        static Output deserialize_reply(const zu::com::runtime::Serialized_payload& payload)
        {
            return tlv::decodeVector<Element>(payload.bytes());
        }
    };
};

}  // namespace xog::services::common
