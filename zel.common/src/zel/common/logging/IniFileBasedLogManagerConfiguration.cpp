/*
 * Reads logging settings from ini text or a file and answers lookups of logger specifications,
 * size limits and patterns. Both constructors store the section and fill the ini data before
 * calling readSettings, because key() builds each lookup from the section. Logger specifications
 * and sizes are looked up on request, and overrides or size entries already held take precedence
 * over the ini data.
 */
#include "zel/common/logging/IniFileBasedLogManagerConfiguration.h"

#include "zel/common/logging/DurationText.h"

#include <sstream>

namespace zel::common::logging {

namespace {
const char* const kBurstFilterKey = "BurstFilter";
const char* const kPatternKey = "Pattern";
const char* const kPrintHeartBeatKey = "PrintHeartBeat";
const char* const kPrintTimeStampKey = "PrintTimeStamp";
const char* const kHeartBeatDurationKey = "HeartBeatDuration";
const char* const kMaxFileSizeKey = "MaxFileSize";
const char* const kMaxFileSizeSuffix = ".MaxFileSize";
const std::uint64_t kLargestSizeKiB = 99999;
// This is 100000 KiB, the result for that size and above; 99999 KiB still gives 102398976 bytes.
const std::uint64_t kCappedSizeBytes = 102400000;
const std::uint64_t kBytesPerKiB = 1024;
}  // namespace

// The extern declaration in the header gives this constant external linkage; without it, a const
// at namespace scope is private to its source file.
const char* const kBuiltInLoggingConfiguration =
    "[logging]\n"
    "PrintTimeStamp = 1\n"
    "PrintHeartBeat = 1\n"
    "HeartBeatDuration =  30 min\n"
    "# Der standard logger, wenn keiner konfiguriert ist.\n"
    "DefaultLogger      = ara All log/Errors.log Error\n"
    "# Der Logger falls kein Name angegeben wurde.\n"
    "Misc                      = ara All log/Errors.log Error\n"
    "# Der Loggingmanager loggt selbst z.B. Anlegen von loggern\n"
    "zel.common.logging = log/LoggingManager.log  All log/Errors.log Error\n";

IniFileBasedLogManagerConfiguration::IniFileBasedLogManagerConfiguration(const std::string& text)
    : m_section(kSection)
{
    std::istringstream in(text);
    m_iniFile.parse(in);
    readSettings();
}

IniFileBasedLogManagerConfiguration::IniFileBasedLogManagerConfiguration(const std::string& path,
                                                                         const std::string& section)
    : m_section(section)
{
    m_iniFile.load(path);
    readSettings();
}

std::string IniFileBasedLogManagerConfiguration::key(const std::string& name) const
{
    return m_section + "." + name;
}

bool IniFileBasedLogManagerConfiguration::hasKeys() const
{
    return m_iniFile.size() != 0;
}

void IniFileBasedLogManagerConfiguration::readSettings()
{
    // Without keys the inherited values stay as they were.
    if (!hasKeys()) {
        return;
    }
    std::int32_t number = 0;
    // The burst filter is off unless a non-zero number is given. Heart beat and time stamp below
    // work the other way: they stay on unless the number is 0, so a missing key leaves them on.
    m_useBurstFilter = m_iniFile.getInt(key(kBurstFilterKey), number) && number != 0;
    std::string text;
    m_pattern = m_iniFile.getString(key(kPatternKey), text) ? text : std::string();
    m_printHeartBeat = !(m_iniFile.getInt(key(kPrintHeartBeatKey), number) && number == 0);
    m_printTimeStamp = !(m_iniFile.getInt(key(kPrintTimeStampKey), number) && number == 0);
    // "30 min" becomes 1800000 ms; a text that does not start with a number gives a duration of 0,
    // not the default.
    if (m_iniFile.getString(key(kHeartBeatDurationKey), text)) {
        std::istringstream in(text);
        in >> m_heartBeatDuration;
    } else {
        m_heartBeatDuration = units::Duration(kDefaultHeartBeatMs);
    }
}

std::string IniFileBasedLogManagerConfiguration::getLoggerSpec(const std::string& name) const
{
    std::string descriptor;
    if (findOverride(name, descriptor)) {
        return descriptor;
    }
    if (hasKeys() && m_iniFile.getString(key(name), descriptor)) {
        return descriptor;
    }
    return std::string();
}

std::uint64_t IniFileBasedLogManagerConfiguration::readSize(const std::string& text)
{
    std::istringstream in(text);
    std::uint64_t size = 0;
    // Reading stops behind the digits, so "500 KB" gives 500; a number too large for 64 bits gives
    // 0.
    if (!(in >> size)) {
        size = 0;
    }
    return size;
}

std::uint64_t IniFileBasedLogManagerConfiguration::getMaxFileSize(const std::string& backEndDescriptor)
{
    std::uint64_t sizeKiB = kDefaultMaxFileSizeKiB;
    const auto cached = m_maxFileSizeKiB.find(backEndDescriptor);
    if (cached != m_maxFileSizeKiB.end()) {
        sizeKiB = cached->second;
    } else if (hasKeys()) {
        std::string text;
        // The back end's own key comes first: "log/Errors.log.MaxFileSize = 500" gives 512000
        // bytes for "log/Errors.log". Such a size is cached, while the general one is looked up
        // again on each call.
        if (m_iniFile.getString(key(backEndDescriptor + kMaxFileSizeSuffix), text)) {
            sizeKiB = readSize(text);
            m_maxFileSizeKiB[backEndDescriptor] = sizeKiB;
        } else if (m_iniFile.getString(key(kMaxFileSizeKey), text)) {
            sizeKiB = readSize(text);
        }
    }
    // Comparing before multiplying keeps the product from overflowing.
    return sizeKiB > kLargestSizeKiB ? kCappedSizeBytes : sizeKiB * kBytesPerKiB;
}

std::string IniFileBasedLogManagerConfiguration::getPattern(const std::string&) const
{
    return m_pattern;
}

}  // namespace zel::common::logging
