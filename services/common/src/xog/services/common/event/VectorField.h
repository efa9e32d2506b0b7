// The generated form of a getter-and-notifier field whose value is a vector of one TLV struct
// type: its Notify (the decode operation of received notifications) and its Get.
#pragma once

#include "xog/services/common/event/EventDecoder.h"
#include "xog/services/common/tlv/TlvDeserialize.h"

#include "vo/com/cpp_binding/proxy/event.h"
#include "zu/com/runtime/serialized_payload.h"

#include <cstdint>
#include <vector>

namespace xog::services::common {

/// A field of `std::vector<Element>`: change event `EventIndex`, getter `GetIndex`.
template <typename Element, std::uint16_t EventIndex, std::uint16_t GetIndex> struct VectorField {
    using value_type = std::vector<Element>;
    struct Notify {
        using value_type = std::vector<Element>;
        static constexpr std::uint16_t kIndex = EventIndex;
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

}  // namespace xog::services::common
