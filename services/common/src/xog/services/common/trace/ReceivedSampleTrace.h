// The debug trace of a decoded received sample ("Event_update_rx") and the error record of a
// refused one ("Event_deserialize_exception"), written through the binding logger.
#pragma once

#include "xog/services/common/trace/TraceMembers.h"

#include "vo/com/cpp_binding/proxy/event_base.h"

#include <functional>
#include <string>
#include <vector>

namespace xog::services::common::trace {

inline constexpr const char* kUpdateIncident = "Event_update_rx";
inline constexpr const char* kDeserializeIncident = "Event_deserialize_exception";

/// True when the binding logger writes the debug level, the level of the sample traces.
bool sampleTraceEnabled() noexcept;

/// Writes {"1_incident": header, "2_data": {"1_vector": elements()}} at debug level. A text that
/// cannot be made is the error's message (empty when building fails).
void writeSampleTrace(const vo::com::cpp_binding::proxy::Event_base& event,
                      const std::function<nlohmann::json()>& elements);

/// The trace of `samples` on `event`; nothing is built when the debug level is off.
template <typename S>
void traceReceivedSamples(const vo::com::cpp_binding::proxy::Event_base& event, const std::vector<S>& samples)
{
    if (!sampleTraceEnabled()) {
        return;
    }
    writeSampleTrace(event, [&samples] { return traceVector(samples); });
}

/// The error record of a refused payload, at error level.
void traceDeserializeError(const vo::com::cpp_binding::proxy::Event_base& event, const std::string& text);

}  // namespace xog::services::common::trace
