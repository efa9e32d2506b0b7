// Back end writing formatted events to a standard stream, behind a burst filter.
#pragma once

#include "zel/common/logging/BurstFilter.h"
#include "zel/common/logging/LogBackEnd.h"

#include <cstdint>
#include <ostream>

namespace zel::common::logging {

class StreamRefLogBackEnd : public LogBackEnd {
public:
    /// Logger name of the summary of discarded events.
    static constexpr const char* kSummaryLoggerName = "stdout";
    static constexpr const char* kChannelVariable = "ZEL_LOGCHANNEL";

    /// Writes to `stream` (not owned); the burst filter is off unless switched on.
    explicit StreamRefLogBackEnd(std::ostream& stream, bool burstFilter = false);

    void write(const std::string& text) override;
    void log(const LogEvent& event) override;
    void close() override {}

private:
    std::ostream& m_stream;
    BurstFilter m_filter;
    std::uint32_t m_discarded = 0;
};

}  // namespace zel::common::logging
