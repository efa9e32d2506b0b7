// Test helper: collects what the middleware types log to the platform log while it lives.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TESTSUPPORT_LOGCAPTURE_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TESTSUPPORT_LOGCAPTURE_H

#include <cstddef>
#include <string>

#include "ara/log/capture.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace testsupport {

class LogCapture {
public:
    /// Platform-log context through which every logger of the system writes.
    static constexpr const char* kContextId = "DUX3";

    /// Number of records of that level whose text is exactly `text` (the line end is not sent on).
    std::size_t count(ara::log::LogLevel level, const std::string& text) const {
        return m_sink.count(kContextId, level, text);
    }

private:
    ara::log::testing::CaptureSink m_sink;
};

}}}}}  // namespace zel::nav::middleware::interface::testsupport

#endif
