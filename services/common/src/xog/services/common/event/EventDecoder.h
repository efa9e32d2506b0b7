// The decode operation of a received field notification (a vector of one TLV struct type): a
// private copy of the payload decoded whole, traced, stored in the event's buffer of samples;
// a refused payload is traced as an error, counted, and stores nothing.
#pragma once

#include "xog/services/common/tlv/TlvDeserialize.h"
#include "xog/services/common/trace/ReceivedSampleTrace.h"

#include "vo/com/cpp_binding/proxy/event.h"

#include <exception>
#include <utility>
#include <vector>

namespace xog::services::common {

/// The serialisation kind of SOME/IP payloads; the binding hands it over as status 0.
inline constexpr std::uint32_t kSomeIpStatus = 0;

/// The body of `Notify::event_data_received` for a field of `std::vector<S>`.
template <typename Notify>
void decodeEvent(vo::com::cpp_binding::proxy::Event<Notify>& event,
                 const vo::com::cpp_binding::proxy::Received_message& message)
{
    using Sample = typename Notify::value_type;
    using Element = typename Sample::value_type;
    if (message.status != kSomeIpStatus) {
        return;
    }
    const std::vector<std::uint8_t> copy(message.payload.begin(), message.payload.end());
    Sample sample;
    try {
        sample = tlv::decodeVector<Element>(copy);
    } catch (const std::exception& e) {
        event.count_failure();
        trace::traceDeserializeError(event, e.what());
        return;
    }
    trace::traceReceivedSamples(event, sample);
    event.store(std::move(sample));
}

}  // namespace xog::services::common
