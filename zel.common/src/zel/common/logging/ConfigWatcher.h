// Watches configuration files with inotify and reconfigures the logging manager when one changes.
#pragma once

#include "zel/common/system/Mutex.h"
#include "zel/common/system/Thread.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace zel::common::logging {

/// Told, on the watcher thread, the path of a changed file.
class ConfigListener {
public:
    virtual void configChanged(const std::string& path) = 0;

protected:
    virtual ~ConfigListener() = default;
};

class ConfigWatcher : public system::Thread {
public:
    static constexpr const char* kThreadName = "ConfigWatcher";
    static constexpr const char* kLoggerName = "ConfigWatcher";
    static constexpr const char* kSection = "logging";
    /// IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE
    static constexpr std::uint32_t kEventMask = 0x2C8;

    ConfigWatcher();
    ~ConfigWatcher() override;

    /// Watches the file's directory for changes of that file; the first watch starts the thread.
    bool addWatch(const std::string& path);
    /// Installs the listener (null removes it); not owned.
    void setListener(ConfigListener* listener);

    bool fileNameEquals(const std::string& name, std::size_t index) const;
    bool fileNameEquals(const std::wstring& name, std::size_t index) const;
    bool fileNameEqualsIfSet(int flag, const std::string& name, std::size_t index) const;
    bool fileNameEqualsIfSet(int flag, const std::wstring& name, std::size_t index) const;

    void run() override;

private:
    /// Reads the pending events; false when the thread must end. `changed` is the index of the
    /// last watched file an event names, -1 when none.
    bool readEvents(std::int64_t& changed);
    /// The entry of a watch descriptor whose file has this name, -1 when none.
    std::int64_t findEntry(std::int32_t watchDescriptor, const char* name) const;
    void reportChange(std::size_t index);

    int m_inotifyFd = -1;
    int m_wakeFd = -1;
    std::vector<std::int32_t> m_watchDescriptors;
    std::vector<std::string> m_paths;
    std::vector<std::string> m_fileNames;
    mutable system::Mutex m_lock;
    ConfigListener* m_listener = nullptr;
    std::atomic<bool> m_stopRequested{false};
};

}  // namespace zel::common::logging
