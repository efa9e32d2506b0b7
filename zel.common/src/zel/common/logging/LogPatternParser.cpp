/*
 * Turns a pattern string into converters and, at the same index, the width rules of their fields.
 * Scanner walks the pattern once, gathering plain text until a '%' starts a conversion, and emits
 * both in pattern order. A conversion that cannot be completed falls back to plain text. parse()
 * then pairs the two lists into formatters, while parseConverters() hands them out as they are.
 */
#include "zel/common/logging/LogPatternParser.h"

#include "zel/common/logging/LogConverterFactory.h"
#include "zel/common/logging/LogFieldConverters.h"

#include <algorithm>
#include <cctype>

namespace zel::common::logging {

namespace {
bool isDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

/// State of one scan: the pattern, the position, the pending literal text and field widths.
class Scanner {
public:
    Scanner(const LogPatternParser& parser, const std::string& pattern, LogPatternConverterList& converters,
            LogFormattingInfoList& infos)
        : m_parser(parser), m_pattern(pattern), m_converters(converters), m_infos(infos)
    {
    }

    void run()
    {
        while (m_pos < m_pattern.size()) {
            const char c = m_pattern[m_pos];
            // The last character is always literal, so a closing '%' prints itself. This also
            // guarantees that the look-ahead below and the first take() in conversion() stay
            // inside the pattern.
            if (m_pos + 1 == m_pattern.size()) {
                m_literal += c;
                break;
            }
            if (c != '%') {
                m_literal += c;
                ++m_pos;
            } else if (m_pattern[m_pos + 1] == '%') {
                m_literal += '%';
                m_pos += 2;
            } else {
                ++m_pos;
                if (!conversion()) {
                    break;
                }
            }
        }
        // Emits text after the last conversion, or a conversion the pattern's end cut short: "%-5"
        // prints as it stands.
        flushLiteral();
    }

private:
    /// Reads one conversion from the character after its '%'; false when the pattern ended.
    bool conversion()
    {
        // Text before the '%' has to be emitted first to keep its place. From here on m_literal
        // collects the conversion's own characters, as the fallback if it fails.
        flushLiteral();
        m_literal = "%";
        m_info = LogFormattingInfo();
        char c = take();
        while (c == '-') {
            m_info.leftAlign = true;
            if (!advance(c)) {
                return false;
            }
        }
        if (isDigit(c) && !readNumber(c, m_info.minLength)) {
            return false;
        }
        if (c == '.') {
            if (!advance(c)) {
                return false;
            }
            if (!isDigit(c)) {
                // Returning true lets the scan go on: "%5.x" stays in m_literal and the following
                // plain text is added to it.
                ++m_pos;  // abandoned: what was read stays literal text
                return true;
            }
            if (!readNumber(c, m_info.maxLength)) {
                return false;
            }
        }
        convert(c);
        return true;
    }

    /// Reads the decimal number that starts with the digit `c`, held at
    /// `LogFormattingInfo::kMaxPatternWidth`; leaves `c` at the first character after it. False
    /// when the pattern ended.
    bool readNumber(char& c, std::int32_t& value)
    {
        constexpr std::int32_t kCap = LogFormattingInfo::kMaxPatternWidth;
        std::int32_t number = c - '0';
        bool more = true;
        while (more) {
            if (!advance(c)) {
                more = false;
            } else if (!isDigit(c)) {
                break;
            } else {
                // Capping at each digit also prevents overflow, as the product never starts from
                // more than 4096. "99999" goes 9, 99, 999, 4096, 4096.
                number = std::min(kCap, number * 10 + (c - '0'));
            }
        }
        // Stored even when the pattern has ended; the caller then gives up the conversion and the
        // value goes unused.
        value = number;
        return more;
    }

    /// The character at the position, also kept as literal text in case the conversion fails.
    char take()
    {
        const char c = m_pattern[m_pos];
        m_literal += c;
        return c;
    }

    /// Moves to the next character; false at the end of the pattern.
    bool advance(char& c)
    {
        ++m_pos;
        if (m_pos >= m_pattern.size()) {
            return false;
        }
        c = take();
        return true;
    }

    void convert(char character)
    {
        std::vector<std::string> options;
        // Options are consumed whether or not the character has a converter, so an unknown
        // conversion vanishes from the output together with its braces.
        const std::size_t next = m_parser.extractOptions(m_pattern, m_pos + 1, options);
        if (auto converter = createConverter(character, options)) {
            // Both lists grow together here and in flushLiteral(), which keeps converter and
            // widths at the same index.
            m_converters.push_back(std::move(converter));
            m_infos.push_back(std::make_shared<const LogFormattingInfo>(m_info));
        }
        // The conversion is settled, so its fallback text must not be printed too.
        m_literal.clear();
        m_info = LogFormattingInfo();
        m_pos = next;
    }

    void flushLiteral()
    {
        if (!m_literal.empty()) {
            m_converters.push_back(std::make_shared<const LogLiteralPatternConverter>(m_literal));
            // Default widths neither pad nor cut, so literal text appears unchanged.
            m_infos.push_back(std::make_shared<const LogFormattingInfo>());
            m_literal.clear();
        }
    }

    const LogPatternParser& m_parser;
    const std::string& m_pattern;
    LogPatternConverterList& m_converters;
    LogFormattingInfoList& m_infos;
    std::size_t m_pos = 0;
    std::string m_literal;
    LogFormattingInfo m_info;
};
}  // namespace

LogPatternFormatterList LogPatternParser::parse(const std::string& pattern) const
{
    LogPatternConverterList converters;
    LogFormattingInfoList infos;
    parseConverters(pattern, converters, infos);
    LogPatternFormatterList formatters;
    formatters.reserve(converters.size());
    for (std::size_t i = 0; i < converters.size(); ++i) {
        // A converter without an entry in the second list gets default widths.
        auto info = i < infos.size() ? infos[i] : std::make_shared<const LogFormattingInfo>();
        formatters.push_back(std::make_shared<const LogPatternFormatter>(converters[i], std::move(info)));
    }
    return formatters;
}

void LogPatternParser::parseConverters(const std::string& pattern, LogPatternConverterList& converters,
                                       LogFormattingInfoList& formattingInfos) const
{
    // The scanner holds references to all arguments and is gone when this statement ends.
    Scanner(*this, pattern, converters, formattingInfos).run();
}

// Collects the brace groups that directly follow a conversion character and returns the position
// after them; without a group, `position` comes back unchanged. "{a}{b}" gives the options "a" and
// "b".
std::size_t LogPatternParser::extractOptions(const std::string& pattern, std::size_t position,
                                             std::vector<std::string>& options) const
{
    while (position < pattern.size() && pattern[position] == '{') {
        const std::size_t start = position + 1;
        std::size_t from = start;
        std::size_t close = std::string::npos;
        while (true) {
            close = pattern.find('}', from);
            if (close == std::string::npos) {
                // With no closing brace, only the opening one is skipped and the rest is scanned
                // as pattern text: "%d{HH" passes no option and then prints "HH".
                return start;
            }
            // An opening brace before the closing one means an inner pair, so the search resumes
            // behind that pair. "{%d{HH} %m}" thus yields the single option "%d{HH} %m".
            const std::size_t open = pattern.find('{', from);
            if (open == std::string::npos || open > close) {
                break;
            }
            from = close + 1;
        }
        options.push_back(pattern.substr(start, close - start));
        position = close + 1;
    }
    return position;
}

}  // namespace zel::common::logging
