// Blank removal and trimming.
#include "zel/common/utils/Blanks.h"

#include <algorithm>

namespace zel::common::utils {

namespace {
// Edits strings in place; the two sets differ because line ends are stripped only on the right.
constexpr char kBlanks[] = " \t";
constexpr char kTrailingWhitespace[] = " \t\n\r";
}  // namespace

void removeBlanks(std::string& text) {
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; }),
               text.end());
}

// Without any other character the search gives npos, and erasing that many characters empties the
// text.
void trimLeft(std::string& text) { text.erase(0, text.find_first_not_of(kBlanks)); }

void trimRight(std::string& text) {
    const std::size_t last = text.find_last_not_of(kTrailingWhitespace);
    // Text of whitespace alone becomes empty.
    text.erase(last == std::string::npos ? 0 : last + 1);
}

}  // namespace zel::common::utils
