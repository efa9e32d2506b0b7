/*
 * Turns a numeric landmark type into its name through a table whose order must follow the enum's
 * values.
 */
#include "LandmarkTypes.h"

#include <array>

namespace TavinInterfaces {

namespace {
/// Names of the types -1 to 14, in value order.
constexpr std::array<const char*, 16> kTypeNames = {
    "DEFAULT_LANDMARK", "ARROW_STRAIGHT", "ARROW_LEFT", "ARROW_RIGHT", "ARROW_LEFT_RIGHT", "ARROW_STRAIGHT_LEFT",
    "ARROW_STRAIGHT_RIGHT", "CURB", "DASHED", "MISC", "POLE", "SOLID", "STOPLINE", "CORNER", "PLANE",
    "LANE_BOUNDARY",
};
constexpr const char* kUnknownType = "TYPE_UNKNOWN";
}  // namespace

std::string landmarkTypeName(std::int32_t type)
{
    // Widened to 64 bits so that subtracting -1 cannot overflow at the largest input. Type -1
    // gives index 0, POLE (9) gives 10.
    const std::int64_t index = static_cast<std::int64_t>(type) - DEFAULT_LANDMARK;
    if (index < 0 || index >= static_cast<std::int64_t>(kTypeNames.size())) {
        return kUnknownType;
    }
    return kTypeNames[static_cast<std::size_t>(index)];
}

}  // namespace TavinInterfaces
