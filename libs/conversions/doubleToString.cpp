/*
 * Formats a double through a fresh string stream, so calls share no state.
 */
#include "conversions/doubleToString.h"

#include <sstream>

namespace pos::conversions {

std::string doubleToString(double x)
{
    std::ostringstream out;
    out.precision(16);
    out << x;
    return out.str();
}

}  // namespace pos::conversions
