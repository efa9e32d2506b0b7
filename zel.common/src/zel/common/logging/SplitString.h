// Splitting of texts at a separator character, keeping empty pieces.
#pragma once

#include <string>
#include <vector>

namespace zel::common::logging {

/// The pieces of `text` between the separators; "a,,b" gives "a", "", "b" and "" gives one empty piece.
std::vector<std::string> splitString(const std::string& text, char separator);

/// The pieces joined again with the separator.
std::string joinStrings(const std::vector<std::string>& pieces, std::size_t first, char separator);

}  // namespace zel::common::logging
