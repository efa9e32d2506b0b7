// Geometry of one link at a time: shape points from node 1 to node 2 and their packed attribute words.
#pragma once

#include <cstdint>
#include <utility>

#include "uttypes.h"
#include "zel/nav/middleware/interface/types/routing/GlobalLinkId.h"

/// Packed attributes of one shape point.
constexpr uint32_t VP_SHAPE_LANES_MASK = 0xFFu;
constexpr uint32_t VP_SHAPE_ZLEVEL_SHIFT = 8u;
constexpr uint32_t VP_SHAPE_ZLEVEL_MASK = 0x3Fu;
constexpr uint32_t VP_SHAPE_ELEVATION_SHIFT = 14u;
constexpr uint32_t VP_SHAPE_ELEVATION_MASK = 0x3u;
constexpr uint32_t VP_SHAPE_SLOPE_SIGN_BIT = 16u;
constexpr uint32_t VP_SHAPE_SLOPE_SHIFT = 17u;
constexpr uint32_t VP_SHAPE_SLOPE_MASK = 0x7FFu;
constexpr uint32_t VP_SHAPE_FLAG3_BIT = 28u;
constexpr uint32_t VP_SHAPE_FLAG1_BIT = 29u;
constexpr uint32_t VP_SHAPE_FLAG2_BIT = 30u;

/// The three flags of the word; nothing in the system sets them.
struct VPShapePointFlags {
    bool flag1 = false;
    bool flag2 = false;
    bool flag3 = false;
};

/// Lanes in bits 0-7, z-level's low 6 bits in 8-13, elevation type in 14-15, slope as sign (16) and magnitude (17-27).
inline uint32_t vpPackShapePointAttributes(uint8_t lanes, int8_t zLevel, uint8_t elevationType, int16_t slope,
                                           VPShapePointFlags flags = {})
{
    const uint32_t magnitude = static_cast<uint32_t>(slope < 0 ? -static_cast<int32_t>(slope) : slope);
    uint32_t word = lanes;
    word |= (static_cast<uint32_t>(static_cast<uint8_t>(zLevel)) & VP_SHAPE_ZLEVEL_MASK) << VP_SHAPE_ZLEVEL_SHIFT;
    word |= (static_cast<uint32_t>(elevationType) & VP_SHAPE_ELEVATION_MASK) << VP_SHAPE_ELEVATION_SHIFT;
    word |= (slope < 0 ? 1u : 0u) << VP_SHAPE_SLOPE_SIGN_BIT;
    word |= (magnitude & VP_SHAPE_SLOPE_MASK) << VP_SHAPE_SLOPE_SHIFT;
    word |= (flags.flag3 ? 1u : 0u) << VP_SHAPE_FLAG3_BIT;
    word |= (flags.flag1 ? 1u : 0u) << VP_SHAPE_FLAG1_BIT;
    word |= (flags.flag2 ? 1u : 0u) << VP_SHAPE_FLAG2_BIT;
    return word;
}

inline uint8_t vpShapePointLanes(uint32_t word)
{
    return static_cast<uint8_t>(word & VP_SHAPE_LANES_MASK);
}

inline uint8_t vpShapePointElevationType(uint32_t word)
{
    return static_cast<uint8_t>((word >> VP_SHAPE_ELEVATION_SHIFT) & VP_SHAPE_ELEVATION_MASK);
}

/// The slope from its sign bit and magnitude.
inline int32_t vpShapePointSlope(uint32_t word)
{
    const int32_t magnitude = static_cast<int32_t>((word >> VP_SHAPE_SLOPE_SHIFT) & VP_SHAPE_SLOPE_MASK);
    return ((word >> VP_SHAPE_SLOPE_SIGN_BIT) & 1u) != 0 ? -magnitude : magnitude;
}

/// Longitude and latitude in 1e-5 degree.
using VPShapePoint = std::pair<int32_t, int32_t>;

/// Slots in order after the destructor pair.
class IShapePointQuery {
public:
    virtual ~IShapePointQuery() = default;

    /// 0 when the link has at least one shape point, else a negative code.
    virtual int32_t queryShapePoints(const zel::nav::middleware::interface::types::routing::GlobalLinkId& linkId) = 0;
    virtual int32_t getNumShapePoints() const = 0;
    /// False, with the point untouched, when no line is loaded or the index is out of range.
    virtual bool getShapePoint(VPShapePoint& point, int32_t index) const = 0;
    virtual uint32_t getPackedAttributes(int32_t index) const = 0;
    virtual bool hasSlopeData() const = 0;
    virtual int32_t setUtilities(const utUtilities_t& utilities) = 0;
    virtual int16_t getSlope(int32_t index) const = 0;
    virtual int8_t getZLevel(int32_t index) const = 0;
    virtual uint8_t getLanes(int32_t index) const = 0;
    virtual uint8_t getElevationType(int32_t index) const = 0;
};

