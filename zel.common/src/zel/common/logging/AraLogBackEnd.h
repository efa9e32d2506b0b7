// Back end handing each event's message to a context of the platform log.
#pragma once

#include "zel/common/logging/LogBackEnd.h"

#include "ara/log/logger.h"

namespace zel::common::logging {

class AraLogBackEnd : public LogBackEnd {
public:
    static constexpr const char* kContextId = "DUX3";
    static constexpr const char* kContextDescription = "Positioning";

    AraLogBackEnd();

    void write(const std::string&) override {}
    void log(const LogEvent& event) override;
    void close() override {}
    /// Only the levels the platform log writes at its current threshold.
    bool accepts(LogLevel level) const noexcept override;

private:
    ara::log::Logger& m_context;
};

}  // namespace zel::common::logging
