#include "conversions/doubleToString.h"

#include <sstream>

std::string doubleToString(double x)
{
    std::ostringstream out;
    out.precision(16);
    out << x;
    return out.str();
}
