// The problems that a lane conversion collects: 16 codes, each a bit of the converter's error set.
#pragma once

#include <cstdint>
#include <string>

namespace hybridmap {

enum class LaneConversionError : std::uint8_t {
    MissingLaneGroupReference = 0,
    MissingMetadata = 1,
    IdConversion = 2,
    InvalidAssociationType = 3,
    MissingAssociation = 4,
    MissingReferenceBaseIndex = 5,
    InvalidLaneAttribute = 6,
    InvalidLaneConnectivity = 7,
    InvalidHovRangePoints = 8,
    LaneDataNotAllocated = 9,
    InvalidCoordinate = 10,
    InvalidAttributeRange = 11,
    InvalidBoundaryGroup = 12,
    LaneGroupConversion = 13,
    InvalidLaneLayer = 14,
    MissingGeoLine = 15,
};

/// Number of codes; a value at or above it has no text.
constexpr unsigned kLaneConversionErrorCount = 16;

/// The fixed text of a code; throws `std::out_of_range` for a value above 15.
std::string laneConversionErrorText(LaneConversionError error);
/// Every set code in ascending order, each as its text, "(", the code, ") ".
std::string laneConversionErrorsText(std::uint64_t errors);

}  // namespace hybridmap
