// The number text of the application's logs: 16 significant digits, as a default-formatted
// output stream writes them.
#pragma once

#include <string>

namespace pos::conversions {

/// x with precision 16 and default flags: 0.1 gives "0.1", 1/3 "0.3333333333333333", 1e20 "1e+20".
std::string doubleToString(double x);

}  // namespace pos::conversions
