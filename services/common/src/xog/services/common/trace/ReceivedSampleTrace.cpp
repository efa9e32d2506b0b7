/*
 * Writes two kinds of log record for received events: a debug trace of decoded samples and an
 * error record for a refused payload. The sample path builds its JSON through a callback and
 * replaces text it cannot build, so that such a failure does not reach the receiving code.
 */
#include "xog/services/common/trace/ReceivedSampleTrace.h"

#include "vo/com/cpp_binding/compact_json.h"
#include "vo/com/cpp_binding/logger.h"

#include <exception>

namespace xog::services::common::trace {

using ara::log::LogLevel;
using vo::com::cpp_binding::logger;

bool sampleTraceEnabled() noexcept { return logger().is_enabled(LogLevel::kDebug); }

void writeSampleTrace(const vo::com::cpp_binding::proxy::Event_base& event,
                      const std::function<nlohmann::json()>& elements)
{
    std::string text;
    try {
        auto incident = event.incident(kUpdateIncident);
        incident.data("vector", elements());
        // The inner try keeps the reason of a failed dump as the logged text. A failure in
        // incident() or elements() goes to the outer handler and logs an empty text.
        try {
            text = vo::com::cpp_binding::compact_dump(incident.record());
        } catch (const std::exception& e) {
            text = e.what();
        }
    } catch (...) {
        text.clear();
    }
    logger().write(LogLevel::kDebug, text);
}

void traceDeserializeError(const vo::com::cpp_binding::proxy::Event_base& event, const std::string& text)
{
    event.incident(kDeserializeIncident).data("string", text).write(LogLevel::kError);
}

}  // namespace xog::services::common::trace
