// The binding's own log context: a level check and a text output, used by all its traces.
#pragma once

#include "ara/log/common.h"
#include "ara/log/logger.h"

#include <string>

namespace vo::com::cpp_binding {

class Logger {
public:
    /// Context id and description of the binding's platform log context.
    static constexpr const char* kContextId = "ACOM";
    static constexpr const char* kContextDescription = "Communication binding";

    Logger();

    /// True when the platform log writes records of `level` in the binding's context.
    bool is_enabled(ara::log::LogLevel level) const noexcept;
    /// Writes `text` as one record at `level`.
    void write(ara::log::LogLevel level, const std::string& text) const;

    ara::log::Logger& context() const noexcept { return m_context; }

private:
    ara::log::Logger& m_context;
};

/// The process-wide binding logger.
Logger& logger();

}  // namespace vo::com::cpp_binding

namespace ara::com {

/// The binding's logger under the name the service code passes to the binding.
inline vo::com::cpp_binding::Logger& logger() { return vo::com::cpp_binding::logger(); }

}  // namespace ara::com
