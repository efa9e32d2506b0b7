/*
 * Watches the directories of registered files through inotify and reloads the logging
 * configuration when one of the files changes. The first addWatch creates the descriptors and
 * starts the thread; run then waits for events, readEvents reduces them to one entry index, and
 * reportChange logs, reconfigures and informs the listener. The vectors of watch descriptors,
 * paths and file names run in parallel, so one index means the same file in all three, and m_lock
 * guards them and the listener.
 */
#include "zel/common/logging/ConfigWatcher.h"

#include "zel/common/logging/FileSystem.h"
#include "zel/common/logging/Logger.h"
#include "zel/common/logging/LoggingManager.h"
#include "zel/common/system/MutexGuard.h"
#include "zel/common/utils/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace zel::common::logging {

namespace {
const char* const kChangedText = " changed";
const char* const kPollError = "poll";
const char* const kReadError = "read";
const std::size_t kEventBufferSize = 4096;
const std::size_t kEventHeaderSize = 16;
const std::uint64_t kWakeValue = 1;
}  // namespace

ConfigWatcher::ConfigWatcher() : system::Thread(kThreadName) {}

ConfigWatcher::~ConfigWatcher()
{
    // Without a successful set-up in addWatch there is no thread to join and no descriptor to
    // close.
    if (m_inotifyFd != -1) {
        m_stopRequested = true;
        const std::uint64_t value = kWakeValue;
        const ssize_t written = ::write(m_wakeFd, &value, sizeof value);  // an eventfd write cannot block
        static_cast<void>(written);
        // The thread polls both descriptors, so it has to end before they are closed.
        join();
        ::close(m_inotifyFd);
        ::close(m_wakeFd);
    }
}

bool ConfigWatcher::addWatch(const std::string& path)
{
    system::MutexGuard guard(m_lock);
    if (m_inotifyFd == -1) {
        // Non-blocking mode lets readEvents read until nothing is left instead of hanging in read.
        m_inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_inotifyFd == -1) {
            return false;
        }
        m_wakeFd = ::eventfd(0, EFD_NONBLOCK);
        if (m_wakeFd == -1) {
            ::close(m_inotifyFd);
            // Back to -1, so that a later call tries the set-up again and the destructor does not
            // join a thread that was never started.
            m_inotifyFd = -1;
            return false;
        }
        start();
    }
    if (std::find(m_paths.begin(), m_paths.end(), path) != m_paths.end()) {
        return true;
    }
    // The directory is watched because its events carry the file name. Two files in one directory
    // get the same descriptor from inotify, which is why findEntry compares the name as well.
    const int wd = ::inotify_add_watch(m_inotifyFd, pathDirectory(path, '/', true).c_str(), kEventMask);
    if (wd == -1) {
        return false;
    }
    m_watchDescriptors.push_back(wd);
    m_paths.push_back(path);
    m_fileNames.push_back(pathFileName(path));
    return true;
}

void ConfigWatcher::setListener(ConfigListener* listener)
{
    system::MutexGuard guard(m_lock);
    m_listener = listener;
}

bool ConfigWatcher::fileNameEquals(const std::string& name, std::size_t index) const
{
    system::MutexGuard guard(m_lock);
    return index < m_fileNames.size() && std::strcmp(m_fileNames[index].c_str(), name.c_str()) == 0;
}

bool ConfigWatcher::fileNameEquals(const std::wstring& name, std::size_t index) const
{
    system::MutexGuard guard(m_lock);
    return index < m_fileNames.size() && utils::toWideString(m_fileNames[index]) == name;
}

bool ConfigWatcher::fileNameEqualsIfSet(int flag, const std::string& name, std::size_t index) const
{
    return flag != 0 && !name.empty() && fileNameEquals(name, index);
}

bool ConfigWatcher::fileNameEqualsIfSet(int flag, const std::wstring& name, std::size_t index) const
{
    return flag != 0 && !name.empty() && fileNameEquals(name, index);
}

std::int64_t ConfigWatcher::findEntry(std::int32_t watchDescriptor, const char* name) const
{
    system::MutexGuard guard(m_lock);
    for (std::size_t i = 0; i < m_watchDescriptors.size(); ++i) {
        if (m_watchDescriptors[i] == watchDescriptor && m_fileNames[i] == name) {
            return static_cast<std::int64_t>(i);
        }
    }
    return -1;
}

void ConfigWatcher::run()
{
    while (!m_stopRequested) {
        pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {m_inotifyFd, POLLIN, 0}};
        // There is no timeout; apart from file events, the destructor's write to m_wakeFd ends the
        // wait.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::perror(kPollError);
            return;
        }
        // Tested first, so a stop request wins over changes that are still pending.
        if ((fds[0].revents & POLLIN) != 0) {
            return;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            std::int64_t changed = -1;
            const bool keepRunning = readEvents(changed);
            // Handled before keepRunning, so a change found ahead of a read error is still
            // reported.
            if (changed >= 0) {
                reportChange(static_cast<std::size_t>(changed));
            }
            if (!keepRunning) {
                return;
            }
        }
    }
}

bool ConfigWatcher::readEvents(std::int64_t& changed)
{
    alignas(inotify_event) char buffer[kEventBufferSize];
    while (true) {
        const ssize_t length = ::read(m_inotifyFd, buffer, sizeof buffer);
        if (length == 0) {
            return true;
        }
        if (length < 0) {
            // The regular way out of the loop: all pending events have been read.
            if (errno == EAGAIN) {
                return true;
            }
            std::perror(kReadError);
            return false;
        }
        // Records vary in length: a 16-byte header, then event.len bytes of padded name. With a
        // len of 16 the next record starts 32 bytes further on.
        for (std::size_t offset = 0; offset + kEventHeaderSize <= static_cast<std::size_t>(length);) {
            inotify_event event;
            std::memcpy(&event, buffer + offset, kEventHeaderSize);
            const char* name = buffer + offset + kEventHeaderSize;
            if ((event.mask & kEventMask) != 0 && event.len != 0 && name[0] != '\0') {
                const std::int64_t index = findEntry(event.wd, name);
                if (index >= 0) {
                    // The last match replaces earlier ones, so a burst of events for one file
                    // causes a single reload.
                    changed = index;
                }
            }
            offset += kEventHeaderSize + event.len;
        }
    }
}

void ConfigWatcher::reportChange(std::size_t index)
{
    std::string path;
    {
        // The path is copied because addWatch may grow m_paths, and move its strings, while the
        // logging and configuring below run without the lock.
        system::MutexGuard guard(m_lock);
        path = m_paths[index];
    }
    {
        Logger logger(kLoggerName);
        ZEL_LOG(logger, LogLevel::Info, path << kChangedText << std::endl);
    }
    LoggingManager::getInstance().configure(path, kSection);
    // Held during the callback, so setListener waits for a running one to finish before it swaps
    // the pointer.
    system::MutexGuard guard(m_lock);
    if (m_listener != nullptr) {
        m_listener->configChanged(path);
    }
}

}  // namespace zel::common::logging
