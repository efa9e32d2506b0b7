// MessageSink: a log back end that keeps the message texts of the events it receives.
#pragma once

#include <string>
#include <vector>

#include "zel/common/logging/LogBackEnd.h"
#include "zel/common/logging/LogEvent.h"

namespace vp_test {

class MessageSink : public zel::common::logging::LogBackEnd {
public:
    void log(const zel::common::logging::LogEvent& event) override { messages.push_back(event.message); }
    void write(const std::string&) override {}
    void close() override {}
    std::vector<std::string> messages;
};

}  // namespace vp_test
