// Silences the platform log and the logging framework of the engine and the SDK while it lives:
// the matching runs keep standard error for their own lines, and no log statement is formatted.
#pragma once

#include "ara/log/capture.h"

namespace hybridmap::match {

class QuietLogs {
public:
    QuietLogs();
    ~QuietLogs();
    QuietLogs(const QuietLogs&) = delete;
    QuietLogs& operator=(const QuietLogs&) = delete;

private:
    ara::log::testing::CaptureSink m_platform{ara::log::LogLevel::kOff};
};

}  // namespace hybridmap::match
