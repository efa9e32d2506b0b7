// VPLogger: the prefixed statements and the process-wide VP logger.
#include "zel/pos/vp/vplogger.h"

#include "zel/common/system/TickTime.h"

namespace zel::pos::vp {

const char* const VP_LOGGER_NAME = "sdk.pos.vp.pl";

namespace {
constexpr uint32_t kVPLoggerDefaultLevel = 3;  // Info
const char* const kTimeStampPrefix = "VP-TS: ";

// Built at static initialisation, so every thread finds it ready.
VPLogger& s_vpLogger = vpLoggerInstance();
}  // namespace

VPLogger::VPLogger(const std::string& name, uint32_t defaultLevel)
    : m_logger(name), m_defaultLevel(defaultLevel)
{
}

zel::common::logging::ScopedLogger VPLogger::log(LogLevel level) const
{
    zel::common::logging::ScopedLogger statement = m_logger.log(level);
    if (std::ostream* out = statement.getStream()) {
        *out << zel::common::system::getCurrentTimeMs() << ' ';
        writePrefix(*out);
    }
    return statement;
}

zel::common::logging::ScopedLogger VPLogger::logDefault() const
{
    return log(static_cast<LogLevel>(m_defaultLevel));
}

void VPLogger::writePrefix(std::ostream& out) const
{
    out << kTimeStampPrefix << getTimeStamp() << ' ';
}

VPLogger& vpLoggerInstance()
{
    static VPLogger instance(VP_LOGGER_NAME, kVPLoggerDefaultLevel);
    return instance;
}

}  // namespace zel::pos::vp
