/*
 * Appends formatted texts to a file that is opened only once a text arrives. write goes through
 * reopen when the stream is closed or has failed, and again with rotation when the text would pass
 * the size limit; then it writes and flushes. reopen spaces out attempts after a failure and turns
 * the exception of openFile into a false result, so a text that finds no file is dropped. write
 * takes no lock itself, whereas close does.
 */
#include "zel/common/logging/FileBasedLogBackEnd.h"

#include "zel/common/errors/AssertFatal.h"
#include "zel/common/errors/InvalidArgumentException.h"
#include "zel/common/logging/FileSystem.h"
#include "zel/common/system/MutexGuard.h"
#include "zel/common/system/TickTime.h"
#include "zel/common/units/DateTime.h"
#include "zel/common/utils/FileUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zel::common::logging {

namespace {
const char* const kOpenErrorFormat = "Exception on OpenFile() in FileBasedLogBackEnd:%d: %s\n";
const int kOpenErrorLine = 103;
const char* const kOpenFailedText = "Could not create and/or open file: ";
const char* const kReasonOpen = " Reason: > ";
const char* const kReasonClose = " < ";
const char* const kClosingText = "Closing Logfile";
const char* const kLogExtension = ".log";
const char* const kOldExtension = ".old";
constexpr errors::FatalSite kUnknownOpenErrorSite{"zel.common/src/zel/common/logging/FileBasedLogBackEnd", 108};

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // The search resumes behind the inserted text, so a replacement containing the searched text
    // cannot loop; `from` must not be empty.
    for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
}
}  // namespace

FileBasedLogBackEnd::FileBasedLogBackEnd(std::string fileNamePattern, std::int64_t maxSize)
    : m_maxSize(maxSize), m_pattern(std::move(fileNamePattern))
{
}

FileBasedLogBackEnd::~FileBasedLogBackEnd() = default;

std::string FileBasedLogBackEnd::expandFileName(const std::string& pattern, int year, int month, int day, int hour,
                                                int minute, int second)
{
    std::string name = pattern;
    // Fields are joined as they are: 2024, 3 and 7 give "202437".
    replaceAll(name, kDatePlaceholder, std::to_string(year) + std::to_string(month) + std::to_string(day));
    replaceAll(name, kTimePlaceholder, std::to_string(hour) + std::to_string(minute) + std::to_string(second));
    return name;
}

std::string FileBasedLogBackEnd::rotatedFileName(const std::string& name)
{
    // "app.log" becomes "app.old", and "app.txt" becomes "app.txt.old".
    if (name.find(kLogExtension) == std::string::npos) {
        return name + kOldExtension;
    }
    std::string old = name;
    replaceAll(old, kLogExtension, kOldExtension);
    return old;
}

void FileBasedLogBackEnd::write(const std::string& text)
{
    if (!m_file.is_open() || !m_file.good()) {
        if (!reopen(false)) {
            return;
        }
    }
    if (m_maxSize > 0) {
        // The size is read from the file itself: other back ends may append to the same file.
        m_file.seekp(0, std::ios::end);
        const std::int64_t size = static_cast<std::int64_t>(m_file.tellp());
        // With a limit of 1000 and a file of 990 bytes, 10 more bytes still fit and 11 cause a
        // rotation. A negative size means the position could not be read, and the text is written
        // without rotating.
        if (size >= 0 && size + static_cast<std::int64_t>(text.size()) > m_maxSize && !reopen(true)) {
            return;
        }
    }
    m_file.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Flushing brings a failed write to light at once: the stream is then no longer good, and the
    // next text reopens the file.
    m_file.flush();
}

bool FileBasedLogBackEnd::reopen(bool rotate)
{
    // For 1000 ms after a failure, attempts are refused without touching the file system, so
    // frequent log calls do not each pay for a failing open.
    if (m_lastOpenFailed && system::tickDifferenceMs(system::getCurrentTimeMs(), m_lastFailureMs) < kRetryIntervalMs) {
        return false;
    }
    try {
        openFile(rotate);
        m_lastOpenFailed = false;
        return true;
    } catch (const errors::InvalidArgumentException& exception) {
        m_lastOpenFailed = true;
        m_lastFailureMs = system::getCurrentTimeMs();
        if (m_reportOpenError) {
            // The flag is not set again, so a back end reports one such failure in its lifetime.
            m_reportOpenError = false;
            std::printf(kOpenErrorFormat, kOpenErrorLine, exception.what());
            std::fflush(stdout);
        }
    } catch (...) {
        ASSERT_FATAL_AT(kUnknownOpenErrorSite, "Unknown excpetion!");
    }
    return false;
}

void FileBasedLogBackEnd::openFile(bool rotate)
{
    if (m_file.is_open()) {
        m_file.close();
    }
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    units::DateTime::now().getLocalTime(year, month, day, hour, minute, second);
    const std::string name = expandFileName(m_pattern, year, month, day, hour, minute, second);
    if (rotate && utils::fileExists(name)) {
        utils::renameFile(name, rotatedFileName(name));
    }
    const std::string directory = pathDirectory(name);
    // Without a separator pathDirectory returns the name itself, and for a file in the root an
    // empty text; neither case has a folder to create.
    if (directory != name && !directory.empty() && !utils::fileExists(directory) && !isDirectory(directory)) {
        createDirectory(directory);
    }
    m_file.clear();
    m_file.open(name, std::ios::out | std::ios::app);
    if (!m_file.is_open()) {
        // errno is saved first, before later calls can overwrite it.
        const int error = errno;
        m_file.clear();
        throw errors::InvalidArgumentException(kOpenFailedText + name + kReasonOpen + std::strerror(error) +
                                               kReasonClose);
    }
}

void FileBasedLogBackEnd::close()
{
    system::MutexGuard guard(getMutex());
    if (m_file.is_open() && m_file.good()) {
        m_file << kClosingText << std::endl;
        m_file.close();
    }
}

}  // namespace zel::common::logging
