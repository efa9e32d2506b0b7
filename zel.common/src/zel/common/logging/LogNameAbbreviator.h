// Shortening of dotted logger names for the "%c" conversion of the pattern layout.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zel::common::logging {

class LogNameAbbreviator {
public:
    virtual ~LogNameAbbreviator() = default;

    virtual std::string abbreviate(const std::string& name) const = 0;

    /// Builds the abbreviator an abbreviation text asks for: none (empty or blank text), keep
    /// the last N elements (digits only) or shorten each element (fragments such as "1.", "1~.*").
    static std::shared_ptr<LogNameAbbreviator> getAbbreviator(const std::string& text);
};

/// Leaves names unchanged.
class NOPAbbreviator : public LogNameAbbreviator {
public:
    std::string abbreviate(const std::string& name) const override;
};

/// Keeps the last `count` dot-separated elements of a name.
class MaxElementAbbreviator : public LogNameAbbreviator {
public:
    explicit MaxElementAbbreviator(std::uint64_t count);
    std::string abbreviate(const std::string& name) const override;

private:
    std::uint64_t m_count;
};

/// Cuts each element but the last to a number of characters, optionally followed by a marker.
class PatternAbbreviator : public LogNameAbbreviator {
public:
    struct Fragment {
        std::uint64_t charCount;  ///< characters kept; kKeepAll for '*'
        char marker;              ///< put after a shortened element; 0 for none
    };
    static constexpr std::uint64_t kKeepAll = 4294967295u;

    /// Raises InvalidArgumentException when `fragments` is empty.
    explicit PatternAbbreviator(std::vector<Fragment> fragments);
    std::string abbreviate(const std::string& name) const override;

private:
    std::vector<Fragment> m_fragments;
};

}  // namespace zel::common::logging
