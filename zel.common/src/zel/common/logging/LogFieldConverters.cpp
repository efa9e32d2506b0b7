/*
 * Each converter turns one field of an event into text at the end of the line. The application,
 * logger, message and level converters first build their field in a string of its own, because
 * decorate() works on the whole string it gets and would otherwise put the prefix before earlier
 * fields. The others append directly and ignore prefix and suffix.
 */
#include "zel/common/logging/LogFieldConverters.h"

#include "zel/common/utils/Base64.h"
#include "zel/common/logging/SplitString.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace zel::common::logging {

namespace {
const char kBase64Pad = '=';
const char kLevelNameSeparator = ',';

void appendHex8(std::string& text, std::uint32_t value)
{
    // Eight digits and the terminating zero fit; 255 gives "000000ff".
    char buffer[16];
    const int n = std::snprintf(buffer, sizeof buffer, "%08x", static_cast<unsigned>(value));
    text.append(buffer, static_cast<std::size_t>(n));
}
}  // namespace

LogLiteralPatternConverter::LogLiteralPatternConverter(std::string text) : m_text(std::move(text)) {}

void LogLiteralPatternConverter::format(const LogEvent&, std::string& text) const
{
    text += m_text;
}

void LogAppPatternConverter::format(const LogEvent& event, std::string& text) const
{
    // Returning before decorate() drops the prefix and suffix along with the missing name.
    if (event.applicationName.empty()) {
        return;
    }
    std::string field = event.applicationName;
    decorate(field);
    text += field;
}

LogLoggerPatternConverter::LogLoggerPatternConverter(std::shared_ptr<const LogNameAbbreviator> abbreviator)
    : m_abbreviator(std::move(abbreviator))
{
}

void LogLoggerPatternConverter::format(const LogEvent& event, std::string& text) const
{
    std::string field = m_abbreviator->abbreviate(event.loggerName);
    decorate(field);
    text += field;
}

LogDomainPatternConverter::LogDomainPatternConverter()
{
    if (const char* value = std::getenv(kDomainVariable)) {
        std::istringstream in(value);
        // Text that is no number, or one too large for 32 bits, counts as domain 0.
        if (!(in >> m_domain)) {
            m_domain = 0;
        }
    }
}

void LogDomainPatternConverter::format(const LogEvent&, std::string& text) const
{
    appendHex8(text, m_domain);
}

void LogMessagePatternConverter::format(const LogEvent& event, std::string& text) const
{
    std::string field;
    // A kind other than these two leaves the field empty, but its prefix and suffix are still
    // printed.
    if (event.messageKind == MessageKind::Text) {
        field = event.message;
    } else if (event.messageKind == MessageKind::Binary) {
        field = utils::base64Encode(event.message, kBase64Pad);
    }
    decorate(field);
    text += field;
}

LogLevelPatternConverter::LogLevelPatternConverter(const std::string& names)
    : m_names(splitString(names, kLevelNameSeparator))
{
    // A short list is filled up with empty names: after "A,B" the level Info prints an empty name,
    // not the standard one. Only the default constructor leaves the list empty, which selects the
    // standard names.
    if (m_names.size() < kLogLevelCount) {
        m_names.resize(kLogLevelCount);
    }
}

void LogLevelPatternConverter::format(const LogEvent& event, std::string& text) const
{
    std::string field;
    if (m_names.empty()) {
        field = logLevelName(event.level);
    } else if (static_cast<std::int32_t>(event.level) >= 0 && levelIndex(event.level) < m_names.size()) {
        field = m_names[levelIndex(event.level)];
    }
    decorate(field);
    text += field;
}

void LogRelativeTimePatternConverter::format(const LogEvent& event, std::string& text) const
{
    // Division truncates and adds no leading zeros: 45999 microseconds print as "45".
    text += std::to_string(event.time.microseconds / 1000);
}

void LogThreadPatternConverter::format(const LogEvent& event, std::string& text) const
{
    appendHex8(text, static_cast<std::uint32_t>(event.threadId));
}

}  // namespace zel::common::logging
