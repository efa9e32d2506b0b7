/*
 * Shortens dotted names by one of three strategies, which getAbbreviator() picks from the
 * abbreviation text. Digits alone select a count of trailing elements, blank text selects no
 * change, and anything else is read as fragments that apply to the elements from left to right.
 */
#include "zel/common/logging/LogNameAbbreviator.h"

#include "zel/common/errors/InvalidArgumentException.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace zel::common::logging {

namespace {
const char* const kNoFragmentsMessage = "fragments must have at least one element";
const char* const kBlanks = " \t";

bool allDigits(const std::string& text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// Needs a non-empty text, since the first character is read unchecked. "1~.*" gives two fragments:
// one character with the marker '~', then keep all without a marker.
std::vector<PatternAbbreviator::Fragment> readFragments(const std::string& text)
{
    std::vector<PatternAbbreviator::Fragment> fragments;
    std::size_t start = 0;
    while (true) {
        const char c = text[start];
        PatternAbbreviator::Fragment fragment{0, 0};
        // Without a digit or '*' the count stays 0 and this first character is itself the marker,
        // so "~" replaces an element by '~'.
        std::size_t markerPos = start;
        if (c == '*') {
            fragment.charCount = PatternAbbreviator::kKeepAll;
            markerPos = start + 1;
        } else if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
            fragment.charCount = static_cast<std::uint64_t>(c - '0');
            markerPos = start + 1;
        }
        if (markerPos < text.size() && text[markerPos] != '.') {
            fragment.marker = text[markerPos];
        }
        fragments.push_back(fragment);
        const std::size_t dot = text.find('.', start);
        // A dot at the very end starts no further fragment: "1." gives just one.
        if (dot == std::string::npos || dot + 1 >= text.size()) {
            break;
        }
        start = dot + 1;
    }
    return fragments;
}
}  // namespace

std::shared_ptr<LogNameAbbreviator> LogNameAbbreviator::getAbbreviator(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) {
        return std::make_shared<NOPAbbreviator>();
    }
    const std::string trimmed = text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
    if (allDigits(trimmed)) {
        std::istringstream in(trimmed);
        std::uint32_t count = 0;
        in >> count;
        // At least one element is kept, so "0" acts like "1". A number beyond 32 bits is read as
        // the largest one, which in practice keeps the whole name.
        return std::make_shared<MaxElementAbbreviator>(count == 0 ? 1 : count);
    }
    return std::make_shared<PatternAbbreviator>(readFragments(trimmed));
}

std::string NOPAbbreviator::abbreviate(const std::string& name) const
{
    return name;
}

MaxElementAbbreviator::MaxElementAbbreviator(std::uint64_t count) : m_count(count == 0 ? 1 : count) {}

std::string MaxElementAbbreviator::abbreviate(const std::string& name) const
{
    if (name.empty()) {
        return name;
    }
    // Walks back one dot per kept element. For "a.b.c" and a count of 2, pos goes 4, 3, 1 and
    // "b.c" remains. Searching from pos - 1 also means that a dot ending the name is not counted
    // as a separator.
    std::size_t pos = name.size() - 1;
    for (std::uint64_t i = 0; i < m_count; ++i) {
        // At 0, pos - 1 would wrap around and search the whole name again.
        if (pos == 0) {
            return name;
        }
        const std::size_t dot = name.rfind('.', pos - 1);
        if (dot == std::string::npos) {
            return name;
        }
        pos = dot;
    }
    return name.substr(pos + 1);
}

PatternAbbreviator::PatternAbbreviator(std::vector<Fragment> fragments) : m_fragments(std::move(fragments))
{
    // abbreviate() relies on this, as it computes m_fragments.size() - 1.
    if (m_fragments.empty()) {
        throw errors::InvalidArgumentException(kNoFragmentsMessage);
    }
}

std::string PatternAbbreviator::abbreviate(const std::string& name) const
{
    std::string result = name;
    std::size_t start = 0;
    std::size_t element = 0;
    while (start < result.size()) {
        const std::size_t dot = result.find('.', start);
        if (dot == std::string::npos) {
            break;  // the final element stays whole
        }
        // Once the fragments run out, the last one serves the remaining elements.
        const Fragment& fragment = m_fragments[std::min(element, m_fragments.size() - 1)];
        std::size_t next = dot + 1;
        // An element that is already short enough gets no marker. With "1~.*", "com.example.Main"
        // becomes "c~.example.Main".
        if (fragment.charCount < dot - start) {
            const std::size_t cut = start + static_cast<std::size_t>(fragment.charCount);
            result.erase(cut, dot - cut);
            // The erase moved the dot to `cut`, and a marker moves it one further; `next` must
            // land just behind it.
            next = cut + 1;
            if (fragment.marker != 0) {
                result.insert(cut, 1, fragment.marker);
                ++next;
            }
        }
        start = next;
        ++element;
    }
    return result;
}

}  // namespace zel::common::logging
