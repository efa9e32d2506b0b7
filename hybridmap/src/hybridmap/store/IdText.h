// The text form of the map ids for the log lines of the hybrid map.
#pragma once

#include "hybridmap/store/MapTypes.h"

#include <sstream>
#include <string>

namespace hybridmap {

template <typename Id>
std::string idText(const Id& id)
{
    std::ostringstream text;
    text << id;
    return text.str();
}

}  // namespace hybridmap
