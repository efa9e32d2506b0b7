/*
 * Decides where a log record goes: it is dropped by level, kept in memory while capturing, or
 * formatted as a line for the log files or standard error. One mutex guards the contexts, the
 * captured records and the output state, so lines from several threads do not mix. The threshold
 * is atomic and is tested without the mutex.
 */
#include "ara/log/detail/core.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/time.h>

namespace ara::log {

const char* levelName(LogLevel level) noexcept
{
    // Indexed by the numeric level, so the order must follow LogLevel: kWarn is 3 and gives
    // "warn". A value past the end, such as 7, gives "?".
    static const char* const kNames[] = {"off", "fatal", "error", "warn", "info", "debug", "verbose"};
    const auto index = static_cast<std::size_t>(level);
    return index < sizeof(kNames) / sizeof(kNames[0]) ? kNames[index] : "?";
}

namespace detail {

namespace {

constexpr const char* kSettingsFormat = "platform log: %s\n";
constexpr const char* kFilesFailingFormat = "platform log: %s; the lines go to standard error until it is written again\n";

}  // namespace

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

// Returns the same logger for the same id; the description of the first call is kept. The logger
// is held by pointer, so references stay valid when more contexts are added.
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
    // kOff is 0 and would pass the comparison, so it is excluded first. With the threshold kInfo
    // (4), kError (2) passes and kDebug (5) does not.
    return level != LogLevel::kOff && level <= threshold();
}

void Core::write(const std::string& contextId, LogLevel level, const std::string& text,
                 const std::vector<std::string>& arguments)
{
    // Tested before locking, so a suppressed record costs no wait for the mutex.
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
    // The stamp takes 19 characters; the point, six digits and a blank add 8, so the 16 extra
    // bytes suffice. The padding matters: 42 microseconds must read ".000042".
    char head[sizeof stamp + 16];
    std::snprintf(head, sizeof head, "%s.%06ld ", stamp, static_cast<long>(now.tv_usec));
    std::string line = head;
    line.append(m_appId.empty() ? "-" : m_appId).append(" ").append(contextId).append(" ");
    line.append(levelName(level)).append(": ").append(text).append("\n");
    if (LogFiles* files = filesLocked(); files != nullptr) {
        if (files->write(line)) {
            m_filesFailing = false;
            return;
        }
        // The notice is printed once per outage, while each failed line still goes to standard
        // error below. A successful write resets the flag, so the next outage is announced again.
        // Printing directly is necessary: going through write() would lock m_mutex twice.
        if (!m_filesFailing) {
            std::fprintf(stderr, kFilesFailingFormat, files->error().c_str());
            m_filesFailing = true;
        }
    }
    std::fputs(line.c_str(), stderr);
}

// The caller must hold m_mutex. The settings are read on the first record that is not captured;
// later changes of the environment have no effect. Returns null when no path is set, which sends
// the lines to standard error.
LogFiles* Core::filesLocked()
{
    if (!m_filesSet) {
        m_filesSet = true;
        LogFileSettings settings = parseLogFileSettings(
            std::getenv(kLogFileVariable), std::getenv(kLogFileSizeVariable), std::getenv(kLogFilesVariable));
        if (!settings.error.empty()) {
            std::fprintf(stderr, kSettingsFormat, settings.error.c_str());
        }
        if (!settings.path.empty()) {
            m_files = std::make_unique<LogFiles>(std::move(settings));
        }
    }
    return m_files.get();
}

void Core::startCapture()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_capturing = true;
    // Each capture starts empty, and stopCapture clears the list again, so records do not pass
    // from one sink to the next.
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
