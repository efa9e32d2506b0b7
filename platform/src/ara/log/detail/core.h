// Shared state of the platform log: application id, threshold, contexts and the output.
#pragma once

#include "ara/log/capture.h"
#include "ara/log/common.h"
#include "ara/log/detail/log_files.h"
#include "ara/log/logger.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ara::log::detail {

class Core {
public:
    /// The process-wide core; created on first use and never destroyed, so contexts made or
    /// used during static initialisation or destruction stay valid.
    static Core& instance();

    void init(std::string appId, LogLevel level);
    Logger& context(const std::string& id, const std::string& description);
    bool enabled(LogLevel level) const noexcept;
    void write(const std::string& contextId, LogLevel level, const std::string& text,
               const std::vector<std::string>& arguments);

    LogLevel threshold() const noexcept { return m_threshold.load(std::memory_order_relaxed); }
    void setThreshold(LogLevel level) noexcept { m_threshold.store(level, std::memory_order_relaxed); }

    void startCapture();
    void stopCapture();
    std::vector<testing::Record> captured() const;
    void clearCaptured();

private:
    Core() = default;
    /// The log's files when the settings name one, made with the first line; null for standard
    /// error. Called under the lock.
    LogFiles* filesLocked();

    mutable std::mutex m_mutex;
    std::string m_appId;
    std::atomic<LogLevel> m_threshold{LogLevel::kInfo};
    std::map<std::string, std::unique_ptr<Logger>> m_contexts;
    bool m_capturing = false;
    std::vector<testing::Record> m_captured;
    bool m_filesSet = false;
    bool m_filesFailing = false;
    std::unique_ptr<LogFiles> m_files;
};

}  // namespace ara::log::detail
