// VPLogger: the logger through which engine code writes its lines, each prefixed with the
// current time in ms and the VP time stamp of the running calculation.
#pragma once

#include <atomic>
#include <cstdint>
#include <ostream>
#include <string>

#include "zel/common/logging/Logger.h"

namespace zel::pos::vp {

class VPLogger {
public:
    using LogLevel = zel::common::logging::LogLevel;

    VPLogger(const std::string& name, uint32_t defaultLevel);
    virtual ~VPLogger() = default;

    VPLogger(const VPLogger&) = delete;
    VPLogger& operator=(const VPLogger&) = delete;

    bool isEnabledFor(LogLevel level) const { return m_logger.isEnabledFor(level); }
    /// The VP time stamp printed on every line (PL sets it at the start of each calculation).
    void setTimeStamp(uint32_t timeStamp) { m_vpTimeStamp.store(timeStamp, std::memory_order_relaxed); }
    uint32_t getTimeStamp() const { return m_vpTimeStamp.load(std::memory_order_relaxed); }
    uint32_t getDefaultLevel() const { return m_defaultLevel; }
    /// The logger the lines go to (tests attach their back ends to its writer).
    const zel::common::logging::Logger& getLogger() const { return m_logger; }

    /// One open statement; when enabled it already holds "<ms> VP-TS: <ts> ".
    zel::common::logging::ScopedLogger log(LogLevel level) const;
    /// log() at the default level.
    zel::common::logging::ScopedLogger logDefault() const;

protected:
    /// Slot 0: writes "VP-TS: <ts> ".
    virtual void writePrefix(std::ostream& out) const;

private:
    zel::common::logging::Logger m_logger;
    uint32_t m_defaultLevel;
    std::atomic<uint32_t> m_vpTimeStamp{0};
};

/// The process-wide VP logger on "sdk.pos.vp.pl" at default level Info.
VPLogger& vpLoggerInstance();

/// Name of the VP logger.
extern const char* const VP_LOGGER_NAME;

}  // namespace zel::pos::vp

/// Writes `expression` to the VP logger `logger` at `level` when enabled.
#define VP_LOG(logger, level, expression)                                                    \
    do {                                                                                     \
        if ((logger).isEnabledFor(level)) {                                                  \
            ::zel::common::logging::ScopedLogger vpLogStatement_ = (logger).log(level);      \
            if (std::ostream* vpLogStream_ = vpLogStatement_.getStream()) {                  \
                *vpLogStream_ << expression;                                                 \
            }                                                                                \
        }                                                                                    \
    } while (false)
