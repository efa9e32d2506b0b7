// Back end appending formatted events to a file that is rotated at a maximum size.
#pragma once

#include "zel/common/logging/LogBackEnd.h"

#include <cstdint>
#include <fstream>
#include <string>

namespace zel::common::logging {

class FileBasedLogBackEnd : public LogBackEnd {
public:
    static constexpr const char* kDatePlaceholder = "$(DATE)";
    static constexpr const char* kTimePlaceholder = "$(TIME)";
    /// Shortest time between two attempts to open a file that could not be opened.
    static constexpr std::uint32_t kRetryIntervalMs = 1000;

    /// Nothing is opened yet; a maximum size of 0 or less means no limit.
    FileBasedLogBackEnd(std::string fileNamePattern, std::int64_t maxSize);
    ~FileBasedLogBackEnd() override;

    void write(const std::string& text) override;
    /// Appends "Closing Logfile" to an open file and closes it; the next write opens it again.
    void close() override;

    /// The pattern with "$(DATE)" and "$(TIME)" replaced by the local date and time
    /// (fields without leading zeros, no separators).
    static std::string expandFileName(const std::string& pattern, int year, int month, int day, int hour,
                                      int minute, int second);
    /// The name an existing file is moved to: ".log" replaced by ".old", or ".old" appended.
    static std::string rotatedFileName(const std::string& name);

private:
    /// Opens the file again unless the last failure was too recent; true when it is open.
    /// With rotate (the size limit is reached) an existing file is first moved to its rotated name;
    /// otherwise an existing file is appended to.
    bool reopen(bool rotate);
    void openFile(bool rotate);

    std::ofstream m_file;
    std::int64_t m_maxSize;
    std::string m_pattern;
    bool m_reportOpenError = true;
    bool m_lastOpenFailed = false;
    std::uint32_t m_lastFailureMs = 0;
};

}  // namespace zel::common::logging
