/*
 * Splits text at a separator and joins pieces again; joining from index 0 with the same separator
 * restores the text.
 */
#include "zel/common/logging/SplitString.h"

namespace zel::common::logging {

std::vector<std::string> splitString(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        // For "a," start becomes 2, the text's size, where substr is still valid and gives the
        // last, empty piece.
        start = end + 1;
    }
}

std::string joinStrings(const std::vector<std::string>& pieces, std::size_t first, char separator)
{
    std::string text;
    for (std::size_t i = first; i < pieces.size(); ++i) {
        if (i > first) {
            text += separator;
        }
        text += pieces[i];
    }
    return text;
}

}  // namespace zel::common::logging
