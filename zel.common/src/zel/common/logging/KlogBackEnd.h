// Back end writing one syslog-prefixed record per event to the kernel log device.
#pragma once

#include "zel/common/logging/LogBackEnd.h"
#include "zel/common/logging/PatternLogLayout.h"

#include <memory>
#include <string>

namespace zel::common::logging {

class KlogBackEnd : public LogBackEnd {
public:
    static constexpr const char* kDevice = "/dev/kmsg";
    static constexpr const char* kRecordPattern = "%d{unix_millis};%p;%a;%c;%m";

    /// The device is opened by the first event. Records and close are serialised by the back
    /// end's lock, so a back end shared by several loggers survives one of them closing it.
    explicit KlogBackEnd(std::string devicePath);
    ~KlogBackEnd() override;

    void write(const std::string&) override {}
    void log(const LogEvent& event) override;
    void close() override;

    /// The syslog priority prefix of a level ("<130>" .. "<135>").
    static const char* priorityPrefix(LogLevel level) noexcept;

private:
    std::shared_ptr<const PatternLogLayout> m_recordLayout;
    int m_fd = -1;
    std::string m_devicePath;
};

}  // namespace zel::common::logging
