// Test helper: collects the lines of named loggers, every level enabled, while it lives.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zel/common/logging/LogBackEnd.h"
#include "zel/common/logging/LogEvent.h"
#include "zel/common/logging/LogWriter.h"
#include "zel/common/logging/Logger.h"

namespace sdktest {

// Collects log messages for tests by hanging one shared sink into the writers of the given
// loggers. The constructor saves a writer's back ends before it adds the sink, so existing output
// goes on, and the destructor puts the saved set back. The readers work on a copy of the collected
// lines taken under the sink's mutex, so a test can look while other threads log.
class SdkLogCapture {
public:
    explicit SdkLogCapture(const std::vector<std::string>& loggerNames) : m_pSink(std::make_shared<Sink>())
    {
        for (const std::string& name : loggerNames) {
            const auto writer = zel::common::logging::getLogger(name).getWriter();
            // Must come before addBackEnd: a list saved afterwards would hold the sink, and the
            // destructor would put it back.
            m_Saved.push_back({writer, writer->getBackEnds()});
            writer->addBackEnd(m_pSink, zel::common::logging::LogLevel::All);
        }
    }
    ~SdkLogCapture()
    {
        for (const auto& saved : m_Saved) {
            // Drops the sink together with anything added since construction; the loop below then
            // restores the saved back ends with their levels.
            saved.first->clearBackEnds();
            for (const auto& entry : saved.second) {
                saved.first->addBackEnd(entry.first, entry.second);
            }
        }
    }
    SdkLogCapture(const SdkLogCapture&) = delete;
    SdkLogCapture& operator=(const SdkLogCapture&) = delete;

    std::vector<std::string> messages() const
    {
        std::lock_guard<std::mutex> lock(m_pSink->mutex);
        return m_pSink->messages;
    }
    /// The number of lines that hold the text.
    std::size_t count(const std::string& text) const
    {
        std::size_t n = 0;
        for (const std::string& m : messages()) {
            // A line counts once, however often it holds the text.
            n += m.find(text) != std::string::npos ? 1 : 0;
        }
        return n;
    }
    /// The first line that holds the text, "" when none.
    std::string find(const std::string& text) const
    {
        for (const std::string& m : messages()) {
            if (m.find(text) != std::string::npos) {
                return m;
            }
        }
        return "";
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_pSink->mutex);
        m_pSink->messages.clear();
    }

private:
    // Keeps the message text alone; the level and other event data are not stored.
    struct Sink : zel::common::logging::LogBackEnd {
        void log(const zel::common::logging::LogEvent& event) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            messages.push_back(event.message);
        }
        void write(const std::string&) override {}
        void close() override {}
        mutable std::mutex mutex;
        std::vector<std::string> messages;
    };

    std::shared_ptr<Sink> m_pSink;
    std::vector<std::pair<std::shared_ptr<zel::common::logging::LogWriter>,
                          std::vector<zel::common::logging::LogWriter::Entry>>>
        m_Saved;
};

}  // namespace sdktest
