// The platform log's files: the log written to a file that is set aside at a size, with a bound on
// the files kept, so that a long run never fills its storage.
#pragma once

#include "vo/fs/descriptor.h"

#include <cstddef>
#include <string>

namespace ara::log::detail {

/// Names the log file; without it the log goes to standard error.
extern const char* const kLogFileVariable;
/// The size in bytes at which the file is set aside and a new one begun.
extern const char* const kLogFileSizeVariable;
/// How many files are kept, the one written included.
extern const char* const kLogFilesVariable;

inline constexpr std::size_t kDefaultLogFileSize = 10u * 1024u * 1024u;
inline constexpr std::size_t kLeastLogFileSize = 4096;
inline constexpr std::size_t kMostLogFileSize = std::size_t{1} << 40;
inline constexpr unsigned kDefaultLogFiles = 5;
inline constexpr unsigned kMostLogFiles = 1000;

struct LogFileSettings {
    std::string path;  ///< empty: standard error
    std::size_t size = kDefaultLogFileSize;
    unsigned files = kDefaultLogFiles;
    std::string error;  ///< the settings that were refused (their defaults are used); empty when all were taken
};

/// The settings `path`, `size` and `files` (null: not set).
LogFileSettings parseLogFileSettings(const char* path, const char* size, const char* files);

/// Writes lines to `path`; when the next line would take the file past its size, the file becomes
/// "<path>.1", an older "<path>.<n>" becomes "<path>.<n+1>" and the oldest beyond the count goes.
/// A line longer than the size fills a file of its own. Not thread-safe: the log core holds its lock.
class LogFiles {
public:
    /// Appends to the file when it exists. `error()` tells when it cannot be opened.
    explicit LogFiles(LogFileSettings settings);

    /// False when the line could not be written to the file (it is then lost to the file, and the
    /// caller writes it elsewhere).
    bool write(const std::string& line);

    /// Why the file could not be opened or written last; empty while it is written.
    const std::string& error() const noexcept { return m_error; }

private:
    void open(bool truncate);
    void setAside();
    std::string numbered(unsigned n) const;

    LogFileSettings m_settings;
    vo::fs::Descriptor m_fd{-1};
    std::size_t m_written = 0;
    std::string m_error;
};

}  // namespace ara::log::detail
