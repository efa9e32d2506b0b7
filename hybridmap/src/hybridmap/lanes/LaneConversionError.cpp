/*
 * Turns lane conversion codes into text, either a single code or each set bit of an error set,
 * reading from one table that is indexed by the code's number.
 */
#include "hybridmap/lanes/LaneConversionError.h"

#include <array>
#include <stdexcept>

namespace hybridmap {

namespace {

// The position is the code's number, so the third text belongs to `IdConversion`, code 2. A list
// that is too short still compiles and leaves null pointers at its end.
constexpr std::array<const char*, kLaneConversionErrorCount> kErrorTexts{
    "Missing reference to source or destination LaneGroup.",
    "Missing metadata information.",
    "Error in ID conversion.",
    "Invalid LaneAssocationType.",
    "Missing LaneGroupAssociation",
    "Missing ReferenceBase index.",
    "Invalid Lane Attribute.",
    "Invliad Lane Connectivity.",
    "Invalid HOV Range Points.",
    "LaneData not allocated.",
    "Invalid wgs84 Coordinate.",
    "Invalid Attribute Range.",
    "Invalid BoundaryGroup Data.",
    "Error in LaneGroup Conversion.",
    "Invalid LaneLayer Data.",
    "Missing GeoLine for received ID or Lifetime is null.",
};

constexpr const char* kOutOfRange = "Out of range LaneConversionError.";

}  // namespace

std::string laneConversionErrorText(LaneConversionError error)
{
    const auto code = static_cast<unsigned>(error);
    if (code >= kLaneConversionErrorCount) {
        throw std::out_of_range(kOutOfRange);
    }
    return kErrorTexts[code];
}

std::string laneConversionErrorsText(std::uint64_t errors)
{
    std::string text;
    for (unsigned code = 0; code < kLaneConversionErrorCount; ++code) {
        // Bits from 16 up are ignored. An `errors` of 5 has bits 0 and 2 set and gives the first
        // and third texts, followed by "(0) " and "(2) ".
        if ((errors >> code & 1U) != 0) {
            text += kErrorTexts[code];
            text += "(" + std::to_string(code) + ") ";
        }
    }
    return text;
}

}  // namespace hybridmap
