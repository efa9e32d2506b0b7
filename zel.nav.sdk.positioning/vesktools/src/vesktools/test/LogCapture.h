// A log back end that keeps the messages of one named logger while it lives.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zel/common/logging/LogBackEnd.h"
#include "zel/common/logging/LogEvent.h"
#include "zel/common/logging/LogWriter.h"
#include "zel/common/logging/Logger.h"

namespace vesktools::testing {

// A logger's writer is shared, so the capture copies its list of back ends first, adds its own at
// level All, and puts the copied list back on destruction.
class LogCapture {
public:
    // Members are set up in the order they are declared, so the back end and the writer exist
    // before m_Saved reads the writer's list.
    explicit LogCapture(const char* loggerName)
        : m_pWriter(zel::common::logging::Logger(loggerName).getWriter()), m_Saved(m_pWriter->getBackEnds())
    {
        m_pWriter->addBackEnd(m_pBackEnd, zel::common::logging::LogLevel::All);
    }
    ~LogCapture()
    {
        // Clearing removes the capture's back end together with any other added meanwhile; the
        // loop then restores each saved one with its own level.
        m_pWriter->clearBackEnds();
        for (const auto& entry : m_Saved) {
            m_pWriter->addBackEnd(entry.first, entry.second);
        }
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> messages() { return m_pBackEnd->messages(); }
    /// The messages that contain the text.
    std::vector<std::string> containing(const std::string& text)
    {
        std::vector<std::string> found;
        for (const std::string& message : messages()) {
            if (message.find(text) != std::string::npos) {
                found.push_back(message);
            }
        }
        return found;
    }

private:
    class BackEnd : public zel::common::logging::LogBackEnd {
    public:
        void log(const zel::common::logging::LogEvent& event) override
        {
            // The lock lets other threads log while the test reads; messages() hands out a copy
            // for the same reason.
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Messages.push_back(event.message);
        }
        // Only whole events passed to log() are kept, so text that arrives here is dropped.
        void write(const std::string&) override {}
        void close() override {}
        std::vector<std::string> messages()
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            return m_Messages;
        }

    private:
        std::mutex m_Mutex;
        std::vector<std::string> m_Messages;
    };

    std::shared_ptr<BackEnd> m_pBackEnd = std::make_shared<BackEnd>();
    std::shared_ptr<zel::common::logging::LogWriter> m_pWriter;
    std::vector<zel::common::logging::LogWriter::Entry> m_Saved;
};

}  // namespace vesktools::testing
