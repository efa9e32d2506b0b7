// The logging configuration read from ini-style text, by default the built-in one.
#pragma once

#include "zel/common/logging/LogManagerConfiguration.h"
#include "zel/common/utils/IniFile.h"

#include <string>

namespace zel::common::logging {

class IniFileBasedLogManagerConfiguration : public LogManagerConfiguration {
public:
    static constexpr const char* kSection = "logging";

    /// Parses the text; keys are read in the section "logging".
    explicit IniFileBasedLogManagerConfiguration(const std::string& text);
    /// Loads the file; keys are read in the given section.
    IniFileBasedLogManagerConfiguration(const std::string& path, const std::string& section);

    std::string getLoggerSpec(const std::string& name) const override;
    std::uint64_t getMaxFileSize(const std::string& backEndDescriptor) override;
    std::string getPattern(const std::string& backEndDescriptor) const override;

private:
    void readSettings();
    std::string key(const std::string& name) const;
    bool hasKeys() const;
    /// A text read as an unsigned decimal number, 0 when it is none.
    static std::uint64_t readSize(const std::string& text);

    utils::IniFile m_iniFile;
    std::string m_section;
};

/// The configuration text compiled into the program.
extern const char* const kBuiltInLoggingConfiguration;

}  // namespace zel::common::logging
