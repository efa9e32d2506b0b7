/*
 * Sends each event as one record to the device named at construction, in a fixed record layout
 * behind a syslog priority. The layout set on the back end merely switches output on or off; it
 * does not shape the record.
 */
#include "zel/common/logging/KlogBackEnd.h"

#include "zel/common/system/MutexGuard.h"

#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace zel::common::logging {

namespace {
// Syslog priorities of facility local0, by level value.
const char* const kPriorityPrefixes[kLogLevelCount] = {"<135>", "<135>", "<134>", "<133>",
                                                       "<132>", "<131>", "<130>", "<135>"};
// Facility local0 is 16 and debug severity 7, so 16 * 8 + 7 = 135.
const char* const kDebugPriority = "<135>";
}  // namespace

KlogBackEnd::KlogBackEnd(std::string devicePath)
    : m_recordLayout(std::make_shared<PatternLogLayout>(kRecordPattern, nullptr)), m_devicePath(std::move(devicePath))
{
}

KlogBackEnd::~KlogBackEnd()
{
    close();
}

const char* KlogBackEnd::priorityPrefix(LogLevel level) noexcept
{
    return isDefinedLevel(level) ? kPriorityPrefixes[levelIndex(level)] : kDebugPriority;
}

void KlogBackEnd::log(const LogEvent& event)
{
    if (!getLayout()) {
        return;
    }
    // Writers share the back end: under its lock no close can free the descriptor mid-record.
    system::MutexGuard guard(getMutex());
    if (m_fd == -1) {
        m_fd = ::open(m_devicePath.c_str(), O_RDWR | O_CLOEXEC);
        // This event is lost, but the next one tries to open the device again.
        if (m_fd == -1) {
            return;
        }
    }
    std::string record = priorityPrefix(event.level);
    m_recordLayout->format(record, event);
    // The whole record goes out in one call, since the kernel log device takes each write as a
    // separate message.
    if (::write(m_fd, record.data(), record.size()) < 0) {
        std::cerr << record << std::endl;
    }
}

void KlogBackEnd::close()
{
    system::MutexGuard guard(getMutex());
    if (m_fd != -1) {
        ::close(m_fd);
        // Lets the next event reopen the device and makes a second close harmless.
        m_fd = -1;
    }
}

}  // namespace zel::common::logging
