/*
 * Turns the text of the log file settings into checked values, then writes lines to a file that is
 * set aside when full. Settings that do not parse keep their defaults and leave a message in
 * `error`. Before a line goes out, `write` decides whether the current file must be set aside;
 * `setAside` shifts the older files and opens a new one. Descriptor, byte count and error text
 * describe the same open file, so `open` sets them together on success.
 */
#include "ara/log/detail/log_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ara::log::detail {

const char* const kLogFileVariable = "POS_LOG_FILE";
const char* const kLogFileSizeVariable = "POS_LOG_FILE_SIZE";
const char* const kLogFilesVariable = "POS_LOG_FILES";

namespace {

// Only the owner may read or write a newly made file; one that exists keeps its mode.
constexpr mode_t kFileMode = 0600;

/// The whole number of `text` from `least` to `most`; false when it is none.
bool wholeNumber(const char* text, unsigned long long least, unsigned long long most, unsigned long long& value)
{
    // `strtoull` would skip leading blanks and take a sign, turning "-1" into a huge number, so
    // the text must begin with a digit.
    if (*text < '0' || *text > '9') {
        return false;
    }
    char* end = nullptr;
    // `strtoull` sets errno on overflow but does not clear it; a leftover ERANGE would refuse a
    // good number.
    errno = 0;
    value = std::strtoull(text, &end, 10);
    // Text after the digits, as in "10 MB", leaves `end` short of the terminator.
    return *end == '\0' && errno != ERANGE && value >= least && value <= most;
}

void refuse(LogFileSettings& s, const std::string& why)
{
    s.error += (s.error.empty() ? "" : "; ") + why;
}

}  // namespace

LogFileSettings parseLogFileSettings(const char* path, const char* size, const char* files)
{
    LogFileSettings s;
    if (path != nullptr) {
        s.path = path;
    }
    unsigned long long value = 0;
    if (size != nullptr && *size != '\0') {
        if (wholeNumber(size, kLeastLogFileSize, kMostLogFileSize, value)) {
            s.size = static_cast<std::size_t>(value);
        } else {
            refuse(s, std::string(kLogFileSizeVariable) + " takes bytes from " + std::to_string(kLeastLogFileSize) +
                          " to " + std::to_string(kMostLogFileSize) + ", not \"" + size + "\"; the default " +
                          std::to_string(kDefaultLogFileSize) + " is used");
        }
    }
    if (files != nullptr && *files != '\0') {
        if (wholeNumber(files, 1, kMostLogFiles, value)) {
            s.files = static_cast<unsigned>(value);
        } else {
            refuse(s, std::string(kLogFilesVariable) + " takes a count from 1 to " + std::to_string(kMostLogFiles) +
                          ", not \"" + files + "\"; the default " + std::to_string(kDefaultLogFiles) + " is used");
        }
    }
    return s;
}

LogFiles::LogFiles(LogFileSettings settings) : m_settings(std::move(settings)) { open(false); }

bool LogFiles::write(const std::string& line)
{
    // An empty file takes a line of whatever length. With a size of 64 and 21-byte lines, 42 + 21
    // fits, while 63 + 21 sets the file aside first.
    if (m_fd.get() >= 0 && m_written > 0 && m_written + line.size() > m_settings.size) {
        setAside();
    }
    if (m_fd.get() < 0) {
        open(false);  // a file that could not be opened is tried again with each line
        if (m_fd.get() < 0) {
            return false;
        }
    }
    const char* data = line.data();
    std::size_t left = line.size();
    // The system may take only part of the line; the loop goes on with the rest and counts what
    // was taken.
    while (left > 0) {
        const ssize_t n = ::write(m_fd.get(), data, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A return of zero sets no errno, so EIO stands in for the reason.
            m_error = m_settings.path + ": cannot be written: " + std::strerror(n < 0 ? errno : EIO);
            return false;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
        m_written += static_cast<std::size_t>(n);
    }
    m_error.clear();
    return true;
}

void LogFiles::open(bool truncate)
{
    const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (truncate ? O_TRUNC : 0);
    const int fd = ::open(m_settings.path.c_str(), flags, kFileMode);
    if (fd < 0) {
        m_error = m_settings.path + ": cannot be opened: " + std::strerror(errno);
        return;
    }
    m_fd.reset(fd);
    struct stat status {};
    // Bytes from an earlier run count towards the size.
    m_written = ::fstat(fd, &status) == 0 ? static_cast<std::size_t>(status.st_size) : 0;
    m_error.clear();
}

void LogFiles::setAside()
{
    m_fd.reset(-1);
    // The highest number moves first, so no file is overwritten before it has moved. With three
    // files kept, ".1" replaces ".2", then the current file becomes ".1".
    for (unsigned n = m_settings.files - 1; n >= 2; --n) {
        (void)std::rename(numbered(n - 1).c_str(), numbered(n).c_str());
    }
    if (m_settings.files >= 2) {
        (void)std::rename(m_settings.path.c_str(), numbered(1).c_str());
    }
    open(true);  // with one file kept, it begins anew
}

std::string LogFiles::numbered(unsigned n) const { return m_settings.path + "." + std::to_string(n); }

}  // namespace ara::log::detail
