#include "ara/log/detail/core.h"

#include <cstdio>
#include <ctime>
#include <sys/time.h>

namespace ara::log {

const char* levelName(LogLevel level) noexcept
{
    static const char* const kNames[] = {"off", "fatal", "error", "warn", "info", "debug", "verbose"};
    const auto index = static_cast<std::size_t>(level);
    return index < sizeof(kNames) / sizeof(kNames[0]) ? kNames[index] : "?";
}

namespace detail {

Core& Core::instance()
{
    static Core* const core = new Core();  // intentionally never destroyed
    return *core;
}

void Core::init(std::string appId, LogLevel level)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_appId = std::move(appId);
    m_threshold.store(level, std::memory_order_relaxed);
}

Logger& Core::context(const std::string& id, const std::string& description)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& slot = m_contexts[id];
    if (!slot) {
        slot = std::make_unique<Logger>(id, description);
    }
    return *slot;
}

bool Core::enabled(LogLevel level) const noexcept
{
    return level != LogLevel::kOff && level <= threshold();
}

void Core::write(const std::string& contextId, LogLevel level, const std::string& text,
                 const std::vector<std::string>& arguments)
{
    if (!enabled(level)) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_capturing) {
        m_captured.push_back(testing::Record{contextId, level, text, arguments});
        return;
    }
    timeval now{};
    gettimeofday(&now, nullptr);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::fprintf(stderr, "%s.%06ld %s %s %s: %s\n", stamp, static_cast<long>(now.tv_usec),
                 m_appId.empty() ? "-" : m_appId.c_str(), contextId.c_str(), levelName(level),
                 text.c_str());
}

void Core::startCapture()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_capturing = true;
    m_captured.clear();
}

void Core::stopCapture()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_capturing = false;
    m_captured.clear();
}

std::vector<testing::Record> Core::captured() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_captured;
}

void Core::clearCaptured()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_captured.clear();
}

}  // namespace detail
}  // namespace ara::log
