// The layout every back end gets: events formatted by a conversion pattern or by a selector.
#pragma once

#include "zel/common/logging/LogLayout.h"
#include "zel/common/logging/LogPatternSelector.h"

#include <memory>
#include <string>

namespace zel::common::logging {

class PatternLogLayout : public LogLayout {
public:
    static constexpr const char* kPatternOption = "Pattern";
    /// Default line with and without the time stamp.
    static constexpr const char* kDefaultPatternWithTime = "%d{HH:mm:ss.SSS}\t%7p{[%]}\t[%a{%.}%c]\t%m";
    static constexpr const char* kDefaultPatternWithoutTime = "%7p{[%]}\t[%a{%.}%c]\t%m";

    /// Empty pattern, no selector: the default pattern.
    PatternLogLayout();
    /// An empty pattern means the default pattern chosen by the manager's time-stamp flag now.
    PatternLogLayout(const std::string& pattern, std::shared_ptr<const LogPatternSelector> selector);

    void format(std::string& text, const LogEvent& event) const override;

    /// "Pattern" replaces the stored pattern text (the parsed formatters stay); other keys are ignored.
    void setOption(const std::string& key, const std::string& value);

    const std::string& getPattern() const noexcept { return m_pattern; }

    /// The default pattern for the given time-stamp flag.
    static const char* defaultPattern(bool printTimeStamp) noexcept;
    /// The default pattern for the logging manager's current time-stamp flag.
    static std::string currentDefaultPattern();

private:
    std::string m_pattern;
    LogPatternFormatterList m_formatters;
    std::shared_ptr<const LogPatternSelector> m_selector;
};

}  // namespace zel::common::logging
